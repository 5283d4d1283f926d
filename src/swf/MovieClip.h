#pragma once

#include "swf/BitmapSurface.h"
#include "swf/Drawing.h"
#include "swf/EditText.h"
#include "swf/SwfButton.h"
#include "swf/SwfMovie.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavimo::swf {

class MovieClip;
struct DisplayObject;

// Told what the clips of a movie do, for whoever runs their scripts. It must
// not change the clips from inside a call; what it wants done waits.
class ClipObserver {
  public:
    virtual ~ClipObserver() = default;
    virtual void clipCreated(MovieClip&) {}
    virtual void clipDestroyed(MovieClip&) {}
    // A frame shown by playing or going to it (not the frames passed on the
    // way), before its tags are applied.
    virtual void frameEntered(MovieClip&, int /*frame*/) {}
    // An object placed by a tag (place may be null when rebuilt by a jump back).
    virtual void objectPlaced(MovieClip& /*parent*/, DisplayObject&, const PlaceObject*) {}
    virtual void objectRemoved(MovieClip& /*parent*/, DisplayObject&) {}
};

// What every clip of one playing movie shares: the movie, and a bound on
// the objects alive at once, since a few sprites that place each other can
// otherwise ask for more instances than memory holds.
struct ClipContext {
    std::shared_ptr<const SwfMovie> movie;
    std::size_t liveObjects = 0;
    std::size_t maxObjects = 100'000;
    int maxNesting = 32;
    // Each new object gets the next serial, so whoever caches what it drew
    // for an object can tell a new object at the same depth from the old one.
    std::uint64_t nextSerial = 1;
    // Clips, buttons and fields the timeline places without a name are
    // called "instance1", "instance2"... in the order they come.
    std::uint64_t unnamedInstances = 0;
    ClipObserver* observer = nullptr;
    // Buttons read once, by id (nullptr: damaged).
    std::map<std::uint16_t, std::shared_ptr<const Button>> buttons{};

    // The button of id, read on first use; nullptr when id is none or damaged.
    std::shared_ptr<const Button> button(std::uint16_t id);

    // Told when a clip has shown a frame by playing on or by a goto
    // (jumped, also when looping to the first), not of the frames a goto
    // passes over: whoever plays the frame's sounds reads its tags here.
    std::function<void(MovieClip& clip, int frame, bool jumped)> frameShown = nullptr;
};

// What a button on a display list keeps besides its shown look, which is
// its object's clip (a clip of one frame that places the look's records).
struct ButtonInstance {
    std::shared_ptr<const Button> definition;
    ButtonLook look = ButtonLook::Up;
    // The hit look's records, never drawn: where the mouse finds the button.
    std::shared_ptr<MovieClip> hitArea;
    bool enabled = true;
};

// A picture read from a file next to the movie: premultiplied ARGB
// pixels, row after row.
struct LoadedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// What a file loaded into a clip shows in place of the clip's own timeline:
// a picture, or another movie playing with characters of its own (its
// clips share its own context, not the host movie's).
struct LoadedContent {
    std::shared_ptr<const LoadedPicture> picture;
    std::shared_ptr<const SwfMovie> movie;
    std::unique_ptr<ClipContext> context; // outlives root
    std::unique_ptr<MovieClip> root;
    std::uint64_t bytes = 0; // the file's size
    ~LoadedContent();
};

// Depths from here up are where scripts put the clips they make; the
// timeline's own objects live below.
constexpr std::uint16_t kScriptedDepths = 0x4000;

// One entry of a display list.
struct DisplayObject {
    std::uint16_t depth = 0;
    std::uint16_t characterId = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    std::uint16_t ratio = 0;
    QByteArray name;
    QByteArray instanceName;     // "instanceN" when the timeline gave it no name
    std::uint16_t clipDepth = 0; // above 0: a mask over the depths up to it
    std::uint8_t blendMode = 0;  // as stored; 0 and 1 are normal
    std::optional<QByteArray> filters;
    bool cacheAsBitmap = false;
    bool visible = true;
    std::uint64_t serial = 0;
    // The frame whose place tag made this object (0 = not the timeline), so
    // that going back in time can keep the objects that frame also holds.
    int placedInFrame = 0;
    // A script moved or coloured it: later timeline moves leave its matrix
    // and colour alone.
    bool scripted = false;
    // A script moved it to another depth (swapDepths): the timeline's own
    // place, move and remove tags leave it alone from then on.
    bool detached = false;
    // A script gave it an opaque background (0xRRGGBB) drawn under its content.
    std::optional<std::uint32_t> opaqueBackground;
    // A script showed only this rectangle of it (pixels of its own
    // coordinates), moved to its origin.
    struct ScrollRect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<ScrollRect> scrollRect;
    // The scales (signed) and turn in degrees a script last gave it: a
    // matrix cannot tell a mirror from a half turn. They stand while the
    // matrix is the one made from them.
    struct Pose {
        Matrix madeFor;
        double xScale = 1, yScale = 1, rotation = 0;
    };
    std::optional<Pose> pose;
    std::shared_ptr<MovieClip> clip; // the object's own timeline, for sprites
    // Set for buttons, whose clip then shows their current look.
    std::shared_ptr<ButtonInstance> button;
    // Set for text fields: what the field shows now (one owner: a copy of
    // the object gets its own state when its character is set).
    std::shared_ptr<TextFieldState> field;
    // A script's pixel picture shown here as it is at each drawing.
    std::shared_ptr<const BitmapSurface> bitmap;
    bool bitmapSmoothing = false;
};

// One end of a mask a script set: an object (a clip or a text field) known
// by its serial on the display list of parent.
struct MaskEnd {
    MovieClip* parent = nullptr;
    std::uint64_t serial = 0;
    bool operator==(const MaskEnd&) const = default;
};

// A timeline playing: the main one or a sprite's. Frames count from 1; a
// clip shows its first frame as soon as it exists.
class MovieClip {
  public:
    MovieClip(ClipContext& context, const Timeline& timeline, int nesting = 0,
              MovieClip* parent = nullptr, std::uint16_t depth = 0);
    ~MovieClip();
    MovieClip(const MovieClip&) = delete;
    MovieClip& operator=(const MovieClip&) = delete;

    int currentFrame() const { return m_frame; }
    int totalFrames() const { return int(m_timeline->frames.size()); }
    bool isPlaying() const { return m_playing; }
    void play() { m_playing = true; }
    void stop() { m_playing = false; }

    // One tick of the movie's clock: the clips already on this timeline's
    // display list take their tick, then, while playing, this timeline goes
    // to its next frame, back to the first after the last.
    void tick();
    // Shows frame as playing would have left the display list: forwards,
    // the frames between are applied in turn; backwards, the objects the
    // target frame also holds from the same place tag stay (with their own
    // timelines), the others go, and the missing ones are placed anew.
    // Does not change whether the clip plays. Out-of-range frames clamp.
    void gotoFrame(int frame);

    const std::map<std::uint16_t, DisplayObject>& displayList() const { return m_list; }
    // Shows another timeline of one frame in place of this one's (a
    // button's looks): the objects both place at the same depth with the
    // same character stay, with their own timelines; the others go and the
    // new ones are placed.
    void showTimeline(const Timeline& timeline);
    const Timeline& timeline() const { return *m_timeline; }
    int nesting() const { return m_nesting; }
    // The frame a label names, or 0.
    int frameOfLabel(QByteArrayView label) const;

    // Where the clip sits: its parent (null for the main timeline) and depth there.
    MovieClip* parent() const { return m_parent; }
    std::uint16_t depth() const { return m_depth; }
    // The object at depth, to change it in place; nullptr when there is none.
    DisplayObject* displayObject(std::uint16_t depth);
    // The object this clip is in its parent's list, or null. The main
    // timeline is on no list: it keeps an object of its own for what
    // scripts set on it as a whole (place, colour, alpha), which the
    // renderer applies to all it draws.
    DisplayObject* self();
    const DisplayObject* stageObject() const { return m_stageObject.get(); }
    ClipContext& context() const { return *m_context; }
    // Places a character at depth as a script asks (a depth taken is
    // replaced); returns the new object or null past the limits.
    DisplayObject* placeScripted(std::uint16_t characterId, std::uint16_t depth,
                                 const DisplayObject& like);
    // Places a text field a script makes (no character of the movie) at
    // depth, replacing what is there; null past the limits.
    DisplayObject* placeTextField(std::uint16_t depth, const QByteArray& name,
                                  TextFieldState state);
    // Removes what is at depth; false when nothing was there.
    bool removeAt(std::uint16_t depth) { return remove(depth); }
    // Places a new clip of one empty frame at depth as a script asks (a
    // depth taken is replaced); returns its object, or null past the limits.
    DisplayObject* placeEmptyClip(std::uint16_t depth, const DisplayObject& like);
    // The timeline of the clips scripts make empty.
    static const Timeline& emptyTimeline();

    // What scripts drew on this clip with its pen, drawn under its
    // children; null until they draw.
    const Drawing* drawing() const { return m_drawing.get(); }
    Drawing& editDrawing();
    // Swaps what sits at two depths (either may be empty), as a script asks:
    // what moves is detached from the timeline. False when neither holds anything.
    bool swapDepths(std::uint16_t a, std::uint16_t b);

    // Masks scripts set (setMask) between objects of any clips' lists,
    // clips or text fields: an object has at most one mask and masks at
    // most one other. Both parents keep the link; it ends when either object
    // leaves its list or either parent goes. A mask without a parent ends
    // masked's mask; an object cannot mask itself.
    static void setScriptMask(MaskEnd masked, MaskEnd mask);
    // The mask of the object of serial on this list, and what it masks.
    std::optional<MaskEnd> scriptMaskOf(std::uint64_t serial) const;
    std::optional<MaskEnd> scriptMaskeeOf(std::uint64_t serial) const;
    // The object of serial on this list, or null.
    const DisplayObject* objectOfSerial(std::uint64_t serial) const;
    // This clip as an end of a mask (no parent when it is on no list; the
    // main timeline is its own parent).
    MaskEnd asMaskEnd();

    // A loaded file's content: the clip drops what it showed, stops, and
    // shows content from now on (null: nothing).
    void setLoaded(std::unique_ptr<LoadedContent> content);
    const LoadedContent* loaded() const { return m_loaded.get(); }
    LoadedContent* loaded() { return m_loaded.get(); }

  private:
    void enterFrame(int frame, bool shown = true);
    void reportShown(bool jumped) {
        if (m_context->frameShown)
            m_context->frameShown(*this, m_frame, jumped);
    }
    void apply(const ControlTag& tag, int frame);
    void place(const PlaceObject& p, int frame);
    bool remove(std::uint16_t depth);
    void setCharacter(DisplayObject& object, std::uint16_t id);
    bool replaceable(std::uint16_t id) const;
    // Whether a character becomes an object scripts can name (clip, button, field).
    bool scriptable(std::uint16_t id) const;
    void rebuildTo(int frame);
    // Ends the masks of the object of serial, which leaves this list.
    void unlinkMasks(std::uint64_t serial);

    ClipContext* m_context;
    const Timeline* m_timeline;
    int m_nesting = 0;
    MovieClip* m_parent = nullptr;
    std::uint16_t m_depth = 0;
    int m_frame = 0;
    bool m_playing = true;
    // Declared before the list: a child going with it may still end links here.
    std::map<std::uint64_t, MaskEnd> m_masks;   // a child's serial: its mask
    std::map<std::uint64_t, MaskEnd> m_maskees; // a child's serial: what it masks
    std::map<std::uint16_t, DisplayObject> m_list;
    std::unique_ptr<Drawing> m_drawing;
    std::unique_ptr<DisplayObject> m_stageObject; // the main timeline's own
    std::unique_ptr<LoadedContent> m_loaded;
};

// Shows look on a button's object (nothing for other objects).
void setButtonLook(DisplayObject& object, ButtonLook look);

// Applies a placement's properties to an object (what the tag gives only).
void applyPlacement(DisplayObject& object, const PlaceObject& p);

} // namespace kavimo::swf
