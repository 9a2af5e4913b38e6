#include "kirotext/KiroTextManager.h"

#include <iostream>

using namespace kirotext;

int main() {
    for (int I = 0; I < TKiroTextManager::EffectCount(); ++I)
        std::cout << I << ' ' << WideToUtf8(TKiroTextManager::Effects(I).Name) << '\n';
    return 0;
}
