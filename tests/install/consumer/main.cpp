#include <kirotext/KiroTextManager.h>

#include <iostream>

int main() {
    using kirotext::TKiroTextManager;
    const int Count = TKiroTextManager::EffectCount();
    const int Id = TKiroTextManager::EffectId(u"snap_wink");
    std::cout << Count << " " << Id << "\n";
    return Count == 26 && Id == 20 ? 0 : 1;
}
