// The SWF object library: a movie under construction and the objects it owns
// (sprites, fonts, texts, shapes), the placements and frames of each timeline,
// and the sprite utilities the effects use. The movie model records what the
// effects build; SaveToFile / SaveToStream encode it as an .swf file.
//
// Units: positions are pixels (32-bit floats in placements, 64-bit for text
// origins, integers for rectangles); text extents are twips (1/20 pixel).
// Depths and frame counts are 16-bit unsigned.
#pragma once

#include "kirotext/KiroFontSource.h"
#include "kirotext/KiroRtl.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#pragma GCC visibility push(default) // the public API: exported from the shared library
namespace kirotext {

class TFlashMovie;

// The most frames one SWF timeline holds: its frame count is a 16-bit field.
constexpr std::int32_t kMaxTimelineFrames = 65535;
// The most characters (fonts, texts, shapes, sprites) one SWF file defines:
// their ids are 16-bit, 0 excluded.
constexpr std::int32_t kMaxCharacters = 65535;

struct recRGBA {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    std::uint8_t A = 255;
    friend bool operator==(const recRGBA&, const recRGBA&) = default;
};

// The colour record of a TColor (red in the low byte) with the given alpha.
recRGBA SWFRGBA(TColor Color, std::uint8_t Alpha);

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Everything the movie creates. Objects are numbered in creation order.
class TFlashObject {
public:
    virtual ~TFlashObject() = default;
    TFlashObject(const TFlashObject&) = delete;
    TFlashObject& operator=(const TFlashObject&) = delete;

    TFlashMovie& Movie() const { return *FMovie; }
    std::size_t CreationIndex() const { return FIndex; }

protected:
    explicit TFlashObject(TFlashMovie& Movie, std::size_t Index) : FMovie(&Movie), FIndex(Index) {}

private:
    TFlashMovie* FMovie;
    std::size_t FIndex;
};

// Sprites, texts and shapes: what a timeline can place.
class TFlashVisualObject : public TFlashObject {
public:
    // Whether this is a timeline (a sprite), which plays frames of its own.
    bool IsSprite() const { return FIsSprite; }

protected:
    TFlashVisualObject(TFlashMovie& Movie, std::size_t Index, bool IsSprite = false)
        : TFlashObject(Movie, Index), FIsSprite(IsSprite) {}

private:
    bool FIsSprite;
};

// An SWF font with embedded outlines, made from a TFont. It measures text in
// twips: the width is the pen position after the last character, the height
// is the line height (ascent + descent), the same for every string.
class TFlashFont : public TFlashObject {
public:
    TPoint GetTextExtentPoint(const std::string& Text) const; // 8-bit text
    TPoint GetTextExtentPointW(const std::u16string& Text) const;

    // Pen position in twips before each character of Text and after the last
    // (Text.size() + 1 values), from the advances summed in font units.
    std::vector<std::int32_t> PenPositions(const std::u16string& Text) const;
    // The width in twips of every prefix of Text, the empty one first
    // (Text.size() + 1 values): element k is GetTextExtentPointW(Text.substr(0, k)).X,
    // from one running sum of the advances. A prefix that cuts a surrogate
    // pair ends with its high half standing alone, as when it is measured.
    std::vector<std::int32_t> PrefixWidths(const std::u16string& Text) const;

    const std::string& FamilyName() const { return FFamilyName; }
    std::int32_t SizePoints() const { return FSize; }
    // The em size in twips (1 point = 1 pixel = 20 twips).
    std::int64_t TextHeightTwips() const { return static_cast<std::int64_t>(FSize) * 20; }
    std::int32_t AscentTwips() const;
    std::int32_t DescentTwips() const;
    bool Bold() const { return FBold; }
    bool Italic() const { return FItalic; }
    bool Underline() const { return FUnderline; }
    bool StrikeOut() const { return FStrikeOut; }
    const FontFace& Face() const { return *FFace; }
    const std::shared_ptr<const FontFace>& SharedFace() const { return FFace; }

    // A bar the font draws across a glyph's advance, in font units: the y of
    // its top edge (y up) and its thickness.
    struct TBar {
        int TopUnits = 0;
        int Thickness = 0;
        friend bool operator==(const TBar&, const TBar&) = default;
    };
    // The bars of the font's style: the underline, then the strike-out, each
    // when the font has it. Every glyph but the blanks that pad a line draws
    // them (TTextLayout::TGlyph::Bars).
    std::vector<TBar> Bars() const { return BarsOf(*FFace, FUnderline, FStrikeOut); }
    // The bars of a face in the style asked for, in that order.
    static std::vector<TBar> BarsOf(const FontFace& Face, bool Underline, bool StrikeOut);

    // The characters drawn with this font so far: the glyphs the file embeds.
    const std::set<char16_t>& UsedChars() const { return FUsedChars; }
    void UseChars(const std::u16string& Text);

private:
    friend class TFlashMovie;
    TFlashFont(TFlashMovie& Movie, std::size_t Index, std::shared_ptr<const FontFace> Face,
               const TFont& Font);

    std::shared_ptr<const FontFace> FFace;
    std::string FFamilyName;
    std::int32_t FSize;
    bool FBold, FItalic, FUnderline, FStrikeOut;
    std::set<char16_t> FUsedChars;
    std::uint64_t FUsedAscii[2] = {0, 0}; // the characters below 128 in FUsedChars, as bits
};

// A static text: one line in one font and colour, positioned by its origin.
// Alignment 0: left edge at X; 2: centred on X; 1: right edge at X. Top at Y.
//
// Padding: code units at the start and the end of the text that only pad the
// line (the blanks around a line of the text block, after a letter, after a
// typed line). They are measured and advance the pen like any other, but draw
// no underline or strike-out, so a bar runs under the caller's text alone.
class TFlashText : public TFlashVisualObject {
public:
    const std::u16string& Text() const { return FText; }
    // Marks the first Leading and the last Trailing code units as padding.
    // Raises Exception when together they are more than the text holds.
    void SetPadding(std::size_t Leading, std::size_t Trailing);
    std::size_t LeadingPadding() const { return FLeadingPadding; }
    std::size_t TrailingPadding() const { return FTrailingPadding; }
    // Whether code unit Index of the text pads the line.
    bool IsPadding(std::size_t Index) const {
        return Index < FLeadingPadding || Index + FTrailingPadding >= FText.size();
    }
    recRGBA Color() const { return FColor; }
    TFlashFont* Font() const { return FFont; }
    double X() const { return FX; }
    double Y() const { return FY; }
    int Alignment() const { return FAlign; }
    // Width and height of the text in twips, as its font measures it.
    TPoint GetTextExtentPoint() const;

private:
    friend class TFlashMovie;
    TFlashText(TFlashMovie& Movie, std::size_t Index, std::u16string Text, recRGBA Color,
               TFlashFont* Font, double X, double Y, int Align);

    std::u16string FText;
    recRGBA FColor;
    TFlashFont* FFont;
    double FX, FY;
    int FAlign;
    std::size_t FLeadingPadding = 0, FTrailingPadding = 0;
};

// Integer pixel rectangle: left, top, right, bottom.
struct TRectI {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TRectI&, const TRectI&) = default;
};

// The inner outlines of a shape: each MoveTo starts an outline, MakeRectangle
// draws a closed rectangle from that point (its top-left corner). Inside the
// shape's own rectangle such an outline is a hole.
class TFlashEdges {
public:
    void MoveTo(std::int32_t X, std::int32_t Y);
    void MakeRectangle(std::int32_t Width, std::int32_t Height);
    const std::vector<TRectI>& Holes() const { return FHoles; }

private:
    TPoint FPen;
    std::vector<TRectI> FHoles;
};

// A filled rectangle, possibly with rectangular holes.
class TFlashShape : public TFlashVisualObject {
public:
    void SetSolidColor(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A);
    recRGBA SolidColor() const { return FColor; }
    const TRectI& Bounds() const { return FBounds; }
    TFlashEdges& Edges() { return FEdges; }
    const TFlashEdges& Edges() const { return FEdges; }

private:
    friend class TFlashMovie;
    TFlashShape(TFlashMovie& Movie, std::size_t Index, TRectI Bounds);
    TRectI FBounds;
    recRGBA FColor{0, 0, 0, 255};
    TFlashEdges FEdges;
};

// One placement of an object (optionally seen through a mask) at a depth of a
// timeline. The transform is composed as scale, then rotation (positive
// degrees turn clockwise on screen), then translation, whatever the order of
// the calls.
class TFlashPlaceObject {
public:
    TFlashPlaceObject(TFlashVisualObject* Obj, TFlashVisualObject* Mask, std::uint16_t Depth)
        : FObject(Obj), FMask(Mask), FDepth(Depth) {}

    void SetTranslateEx(float X, float Y) {
        SetLook(FLook | kHasTranslate);
        FX = X;
        FY = Y;
    }
    void SetScale(float SX, float SY) {
        SetLook(FLook | kHasScale);
        FSX = SX;
        FSY = SY;
    }
    void SetRotate(float Degrees) {
        SetLook(FLook | kHasRotate);
        FRotate = Degrees;
    }
    // True: replaces what stood at this depth in the frame before; False: new.
    void SetRemoveDepth(bool Flag) { FRemoveDepth = Flag; }
    void SetAlpha(std::uint8_t Alpha) {
        SetLook((FLook & ~kAlphaBits) | kHasAlpha | (std::uint32_t{Alpha} << kAlphaShift));
    }

    TFlashVisualObject* Object() const { return FObject; }
    TFlashVisualObject* Mask() const { return FMask; }
    std::uint16_t Depth() const { return FDepth; }
    bool RemoveDepth() const { return FRemoveDepth; }
    bool HasTranslate() const { return FLook & kHasTranslate; }
    float TranslateX() const { return FX; }
    float TranslateY() const { return FY; }
    bool HasScale() const { return FLook & kHasScale; }
    float ScaleX() const { return FSX; }
    float ScaleY() const { return FSY; }
    bool HasRotate() const { return FLook & kHasRotate; }
    float Rotation() const { return FRotate; }
    std::optional<std::uint8_t> Alpha() const {
        return (FLook & kHasAlpha) ? std::optional<std::uint8_t>(StoredAlpha()) : std::nullopt;
    }
    // The alpha as seen: 255 when none was set.
    std::uint8_t EffectiveAlpha() const { return (FLook & kHasAlpha) ? StoredAlpha() : 255; }

private:
    friend class TFlashSprite;
    // The same depth, transform and alpha as Other, bit for bit (whatever the
    // order of the calls that set them): whatever reads the two sees no
    // difference. Compared member by member, as the setters wrote them.
    bool SameDepthAndLook(const TFlashPlaceObject& Other) const {
        const auto Bits = [](float V) { return std::bit_cast<std::uint32_t>(V); };
        return FDepth == Other.FDepth && FLook == Other.FLook && Bits(FX) == Bits(Other.FX) &&
               Bits(FY) == Bits(Other.FY) && Bits(FSX) == Bits(Other.FSX) &&
               Bits(FSY) == Bits(Other.FSY) && Bits(FRotate) == Bits(Other.FRotate);
    }

    // FLook: which parts are set, and the alpha.
    static constexpr std::uint32_t kHasTranslate = 1, kHasScale = 2, kHasRotate = 4, kHasAlpha = 8;
    static constexpr int kAlphaShift = 8;
    static constexpr std::uint32_t kAlphaBits = std::uint32_t{0xFF} << kAlphaShift;
    std::uint8_t StoredAlpha() const { return static_cast<std::uint8_t>(FLook >> kAlphaShift); }
    // Written whole: a comparison that reads the word right after a setter
    // finds it in one write, not spread over several.
    void SetLook(std::uint32_t Look) { *static_cast<volatile std::uint32_t*>(&FLook) = Look; }

    TFlashVisualObject* FObject;
    TFlashVisualObject* FMask;
    // The depth and the look.
    float FX = 0, FY = 0, FSX = 1, FSY = 1, FRotate = 0;
    std::uint32_t FLook = 0; // no part set, alpha 0
    std::uint16_t FDepth;
    bool FRemoveDepth = false;
};

// Frame actions of one frame.
class TFlashActionScript {
public:
    // Stops this timeline on this frame.
    void Stop() { FStop = true; }
    // Stops this timeline and every movie clip standing below it on this
    // frame, however deep, so the picture of this frame stays.
    void StopAll() { FStop = FStopAll = true; }
    bool HasStop() const { return FStop; }
    bool HasStopAll() const { return FStopAll; }

private:
    bool FStop = false;
    bool FStopAll = false;
};

// One entry of a timeline, in the order the calls were made.
struct TTimelineRecord {
    enum class TKind { Place, Remove };
    TKind Kind;
    std::uint16_t Depth;
    const TFlashPlaceObject* Place; // Kind == Place
};

// The records of one frame and how many frames it stands for: ShowFrame(3)
// closes a frame that is shown, followed by two frames without records.
//
// The records are held by the sprite (in the movie's storage): a closed
// block's records stay where they are for as long as the movie lives; the
// open block's may move with the next call on its sprite.
struct TFrameBlock {
    std::span<const TTimelineRecord> Records;
    const TFlashActionScript* Actions = nullptr;
    std::uint32_t Count = 0; // frames shown (0 only for the open block)
    // Removals of a text or shape followed at once by its placement again
    // with the same look: the calls were made, but a player would show the
    // same, so neither record is kept (see TFlashSprite::PlaceObject).
    std::uint32_t UnkeptReplacements = 0;
};

// What stands at one depth of a timeline at some frame.
struct TDisplayItem {
    const TFlashPlaceObject* Place;
    // The frame (0-based) on which this instance was created: a sprite
    // placed there plays its own frame (k - StartFrame) on frame k.
    std::int32_t StartFrame;
};
using TDisplayList = std::map<std::uint16_t, TDisplayItem>;

// A timeline: the movie's root or a movie clip.
//
// A placement is complete when the next call on its sprite is made (or the
// sprite is saved): its setters are called before that. A text or shape
// removed and at once placed again at its depth with the same look (the same
// transform and alpha, bit for bit) changes nothing a player shows; such a
// pair is not kept (it is counted in TFrameBlock::UnkeptReplacements), and the
// placement it returned is gone once the next call on the sprite is made.
// So a letter swept again and again at rest costs no storage.
class TFlashSprite : public TFlashVisualObject {
public:
    TFlashPlaceObject* PlaceObject(TFlashVisualObject* Obj, std::uint16_t Depth) {
        return AddPlace(Obj, nullptr, Depth);
    }
    // Obj seen only where Mask covers it; a mask sprite plays its own frames.
    TFlashPlaceObject* PlaceObject(TFlashVisualObject* Obj, TFlashVisualObject* Mask,
                                   std::uint16_t Depth) {
        return AddPlace(Obj, Mask, Depth);
    }
    // Takes away what stands at Depth (harmless if nothing); Obj is ignored.
    void RemoveObject(std::uint16_t Depth, TFlashVisualObject* Obj = nullptr) {
        (void)Obj;
        Settle();
        AddRecord(TTimelineRecord{TTimelineRecord::TKind::Remove, Depth, nullptr});
        // Takes away what stands there (an empty depth stays empty).
        FRemoved = std::exchange(StandingAt(Depth), nullptr);
    }
    // Closes the frame being built; Count frames in all. The model's choice
    // for 0: no frame is added and the frame being built stays open. Raises
    // EFrameLimitError, changing nothing, when the timeline would pass
    // kMaxTimelineFrames frames.
    void ShowFrame(std::uint16_t Count = 1) {
        if (Count == 0)
            return;
        const std::int32_t Frames = FFrameCount + Count;
        if (Frames > kMaxTimelineFrames)
            RaiseFrameLimit(Frames);
        Settle();
        FRemoved = nullptr; // a placement in the next frame is no longer part of a replacement
        if (FBlocks.size() == FBlocks.capacity())
            GrowBlocks();
        // Read field by field (see FOpen).
        const std::size_t Records = FOpen.Records.size();
        const TFlashActionScript* Actions = FOpen.Actions;
        const std::uint32_t Unkept = FOpen.UnkeptReplacements;
        FBlocks.push_back(TFrameBlock{std::span<const TTimelineRecord>(FOpenRecords, Records),
                                      Actions, Count, Unkept});
        // The next block's records follow this one's in the same room.
        FOpenRecords += Records;
        FOpen.Records = std::span<const TTimelineRecord>(FOpenRecords, 0);
        // Most frames have neither: their fields stay as they are.
        if (Actions)
            FOpen.Actions = nullptr;
        if (Unkept)
            FOpen.UnkeptReplacements = 0;
        FFrameCount = Frames;
    }
    // Takes the room of Frames more frame blocks (ShowFrame calls that add
    // frames) and Records more records (placements and removals) at once, so
    // that the calls that build them take none on the way. A builder that
    // knows its timeline calls it first; it changes nothing the sprite holds
    // or shows. No more blocks are taken than the timeline can still show.
    void Reserve(std::size_t Frames, std::size_t Records);
    // Frames shown so far.
    std::int32_t GetFrameCount() const { return FFrameCount; }
    // The actions of the frame being built.
    TFlashActionScript* GetFrameActions();
    // Highest depth used so far (0 when none); MaxDepth + 1 is free.
    std::uint16_t MaxDepth() const { return FMaxDepth; }

    // Closed frame blocks, then the open one (records after the last shown frame).
    const std::vector<TFrameBlock>& Blocks() const { return FBlocks; }
    const TFrameBlock& OpenBlock() const { return FOpen; }
    // What stands on each depth during frame Frame (0-based), as a player shows it.
    // Frame == GetFrameCount() gives the state after every record, open ones
    // included: the content of a sprite that shows no frame.
    TDisplayList DisplayListAt(std::int32_t Frame) const;

private:
    friend class TFlashMovie;
    friend void RemoveAllObj(TFlashSprite* Sprite);
    TFlashSprite(TFlashMovie& Movie, std::size_t Index) : TFlashVisualObject(Movie, Index, true) {}

    // The calls that build timelines run for every placement and frame: they
    // are inline (AddPlace below the movie, whose storage it takes from), and
    // what they seldom need is kept out of line.
    TFlashPlaceObject* AddPlace(TFlashVisualObject* Obj, TFlashVisualObject* Mask,
                                std::uint16_t Depth);
    // Appends a record to the open block.
    void AddRecord(const TTimelineRecord& Record) {
        const std::size_t Count = FOpen.Records.size();
        if (FOpenRecords + Count == FRoomEnd)
            MoveOpenRecords();
        // The view keeps its start (the same as FOpenRecords): only its
        // count changes.
        const TTimelineRecord* Start = FOpen.Records.data();
        FOpen.Records = std::span<const TTimelineRecord>(Start, Count + 1);
        FOpenRecords[Count] = Record;
    }
    // The last record's placement is complete: it stands at its depth, or is
    // not kept (SettleOnEmptyDepth).
    void Settle() {
        const TFlashPlaceObject* Place = FLast;
        if (!Place)
            return;
        FLast = nullptr;
        const TFlashPlaceObject*& Standing = StandingAt(Place->Depth());
        if (!Standing) {
            SettleOnEmptyDepth(Standing, Place);
            return;
        }
        if (Place->RemoveDepth())
            Standing = Place; // a modify or a new instance: it stands either way
        // A new placement on an occupied depth is ignored by players.
        FRemoved = nullptr;
    }
    const TFlashPlaceObject*& StandingAt(std::uint16_t Depth) {
        return Depth < FStandingRoom ? FStanding[Depth] : GrowStanding(Depth);
    }

    [[noreturn]] static void RaiseEmptyPlacement();
    [[noreturn]] static void RaiseFrameLimit(std::int64_t Frames);
    // Keeps Place at its empty depth, or drops it and the removal before it
    // when together they change nothing.
    void SettleOnEmptyDepth(const TFlashPlaceObject*& Standing, const TFlashPlaceObject* Place);
    // Gives the open block's records a larger room (of Room records).
    void MoveOpenRecords();
    void MoveOpenRecords(std::size_t Room);
    void GrowBlocks();
    const TFlashPlaceObject*& GrowStanding(std::uint16_t Depth);

    // What stands at each depth after the settled records, as a player has it:
    // FStandingRoom depths in the movie's storage, empty where nothing stands.
    const TFlashPlaceObject** FStanding = nullptr;
    std::size_t FStandingRoom = 0;
    const TFlashPlaceObject* FLast = nullptr;    // the last record, an incomplete placement
    const TFlashPlaceObject* FRemoved = nullptr; // what the last record, a removal, took away
    TFlashPlaceObject* FSpare = nullptr;         // a placement not kept: the next one's room
    std::vector<TFrameBlock> FBlocks;
    // The open block as OpenBlock() shows it; its record count is the one
    // the calls that build it go on from. They read it field by field, never
    // whole: a wide read of what was just written in parts would wait for
    // the writes to land.
    TFrameBlock FOpen;
    // The room of the open block's records in the movie's storage: they start
    // at FOpenRecords (where FOpen.Records starts), the room ends at FRoomEnd.
    TTimelineRecord* FOpenRecords = nullptr;
    TTimelineRecord* FRoomEnd = nullptr;
    std::size_t FLastRoom = 0; // the room taken last: the next one is larger
    std::int32_t FFrameCount = 0;
    std::uint16_t FMaxDepth = 0;
};

// Stage size and frame rate of a movie.
class TBasedSWFStream {
public:
    // Raises Exception when the size is not positive or the frame rate is
    // outside what SWF can store (above 0, below 256, in 1/256 steps: the rate
    // is kept as the file stores it).
    TBasedSWFStream(std::int32_t Width, std::int32_t Height, double FPS);
    virtual ~TBasedSWFStream() = default;
    double GetFPS() const { return FFPS; }
    std::int32_t GetWidth() const { return FWidth; }
    std::int32_t GetHeight() const { return FHeight; }

private:
    std::int32_t FWidth, FHeight;
    double FFPS;
};

// Ends an object the movie made in its storage, which frees the room with the
// movie: what owns a movie's objects.
struct TFlashObjectEnd {
    void operator()(TFlashObject* Obj) const { Obj->~TFlashObject(); }
};
template <class T> using TOwnedFlashObject = std::unique_ptr<T, TFlashObjectEnd>;

// The movie: owns every object created through it, has a root timeline, and
// writes itself as an .swf file.
class TFlashMovie : public TBasedSWFStream {
public:
    TFlashMovie(std::int32_t Width = 550, std::int32_t Height = 400, double FPS = 12.0,
                recRGBA Background = recRGBA{255, 255, 255, 255});
    ~TFlashMovie() override;
    TFlashMovie(const TFlashMovie&) = delete;
    TFlashMovie& operator=(const TFlashMovie&) = delete;

    // A new empty sprite. Obj is always empty; a given object is placed at depth 1.
    TFlashSprite* AddSprite(TFlashVisualObject* Obj = nullptr);
    // An SWF font from the font description, from the movie's font source
    // (the installed fonts unless another source is set). Raises Exception
    // when no face can be found or read.
    TFlashFont* AddFont(const TFont& Font, bool EmbedGlyphs = true);
    void SetFontSource(std::shared_ptr<TFontSource> Source) { FFontSource = std::move(Source); }
    TFlashText* AddTextW(const std::u16string& Text, recRGBA Color, TFlashFont* Font, TPoint Origin,
                         int Align);
    TFlashText* AddTextW(const std::u16string& Text, recRGBA Color, TFlashFont* Font, double X,
                         double Y, int Align);
    TFlashShape* AddRectangle(std::int32_t Left, std::int32_t Top, std::int32_t Right,
                              std::int32_t Bottom);

    TFlashSprite* Root() { return FRoot.get(); }
    const TFlashSprite* Root() const { return FRoot.get(); }
    void SetBackgroundColor(std::uint8_t R, std::uint8_t G, std::uint8_t B);
    recRGBA BackgroundColor() const { return FBackground; }
    // Compressed (CWS, zlib at the best level) by default.
    void SetCompressed(bool Compressed) { FCompressed = Compressed; }
    bool Compressed() const { return FCompressed; }

    // Every object in creation order.
    const std::vector<TOwnedFlashObject<TFlashObject>>& Objects() const { return FObjects; }
    std::size_t FontCount() const;

    // Writes the movie as an .swf file. Raises Exception when the movie cannot
    // be encoded (a value outside what SWF can hold) or the file not written.
    void SaveToStream(std::ostream& Out) const;
    // Saves as SaveFileAtomically (KiroSave.h) does: written beside Path and
    // renamed over it, so a failure leaves an earlier file as it was; a path
    // that is no regular file raises ESaveTargetError before any work.
    void SaveToFile(const std::string& Path) const;

private:
    friend class TFlashSprite;
    // Room for the objects of the movie and the placements, records and frame
    // actions of every timeline, given out in order and freed with the movie.
    class TStorage;

    template <class T, class... A> T* Add(A&&... Args);

    // Room for the next placements of every timeline in the storage, from
    // FPlaceRoom to FPlaceEnd; the first of a new room.
    TFlashPlaceObject* NewPlaceRoom();

    std::unique_ptr<TStorage> FStorage; // first: it outlives every object
    TFlashPlaceObject* FPlaceRoom = nullptr;
    TFlashPlaceObject* FPlaceEnd = nullptr;
    std::size_t FLastPlaceRoom = 0; // placements that fitted in the room taken last
    std::vector<TOwnedFlashObject<TFlashObject>> FObjects;
    TOwnedFlashObject<TFlashSprite> FRoot;
    std::shared_ptr<TFontSource> FFontSource;
    recRGBA FBackground;
    bool FCompressed = true;
};

inline TFlashPlaceObject* TFlashSprite::AddPlace(TFlashVisualObject* Obj, TFlashVisualObject* Mask,
                                                 std::uint16_t Depth) {
    if (!Obj)
        RaiseEmptyPlacement();
    Settle();
    TFlashPlaceObject* Room = FSpare;
    if (Room) {
        FSpare = nullptr;
    } else {
        TFlashMovie& Owner = Movie();
        Room = Owner.FPlaceRoom != Owner.FPlaceEnd ? Owner.FPlaceRoom++ : Owner.NewPlaceRoom();
    }
    TFlashPlaceObject* Place = new (Room) TFlashPlaceObject(Obj, Mask, Depth);
    AddRecord(TTimelineRecord{TTimelineRecord::TKind::Place, Depth, Place});
    FLast = Place;
    if (Depth > FMaxDepth)
        FMaxDepth = Depth;
    return Place;
}

// Sprite utilities.
// As ShowFrame; 0 adds no frame and the frame stays open.
void ShowFrameEx(TFlashSprite* Sprite, std::uint16_t Count);
// Takes away everything that stands in the sprite at the end of its records.
void RemoveAllObj(TFlashSprite* Sprite);
void SetAlpha(TFlashPlaceObject* Place, std::uint8_t Alpha);
// The alpha of step Index of Count from FromAlpha to ToAlpha (StepValue),
// rounded half to even and kept within 0..255; step Count gives ToAlpha.
std::uint8_t AlphaStep(double FromAlpha, double ToAlpha, double Count, double Index);
// Sets the placement's alpha to AlphaStep(FromAlpha, ToAlpha, Count, Index).
void SetAlphaStep(TFlashPlaceObject* Place, double FromAlpha, double ToAlpha, double Count,
                  double Index);

} // namespace kirotext
#pragma GCC visibility pop
