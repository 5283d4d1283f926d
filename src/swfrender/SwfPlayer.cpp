#include "swfrender/SwfPlayer.h"

#include "swfrender/Bitmaps.h"
#include "swfrender/FileLoading.h"
#include "swfrender/Text.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kavimo::swf {

// A Sound object's start(offset, loops) plays its attached sound from offset
// seconds into it, grouped under its clip for setVolume and stop.
struct SwfPlayer::ScriptSound final : avm1::SoundHost {
    SoundMixer* mixer = nullptr; // null while the player is silent
    void startSound(std::uint16_t soundId, const void* owner, double offsetSeconds,
                    int loops) override {
        if (!mixer)
            return;
        SoundInfo info;
        info.loops = std::uint16_t(std::clamp(loops, 1, 65535));
        if (offsetSeconds > 0)
            info.inPoint = std::uint32_t(std::min(offsetSeconds * 44100.0, 4.0e9));
        mixer->startSound(soundId, info, owner);
    }
    void stopSound(std::uint16_t soundId) override {
        if (mixer)
            mixer->stopSound(soundId);
    }
    void stopOwned(const void* owner) override {
        if (mixer)
            mixer->stopOwned(owner);
    }
    void setSoundVolume(const void* owner, int percent) override {
        if (mixer)
            mixer->setVolume(owner, percent);
    }
    int soundVolume(const void* owner) const override {
        return mixer ? mixer->volume(owner) : 100;
    }
};

SwfPlayer::SwfPlayer(std::shared_ptr<const SwfMovie> movie, bool withSound)
    : m_context{movie}, m_scriptSound(std::make_unique<ScriptSound>()), m_machine(std::make_unique<avm1::Machine>(movie, m_context)),
      m_sound(std::make_unique<SoundMixer>(movie)), m_renderer(movie), m_input(movie),
      m_withSound(withSound) {
    if (withSound)
        m_scriptSound->mixer = m_sound.get();
    m_machine->setSoundHost(m_scriptSound.get());
    m_input.setClipButtons([this](MovieClip& clip) { return m_machine->actsAsButton(clip); });
    // Fields the user can type in take the focus, by what each field is now
    // (a script may have made it or changed its type); scripts set their
    // tab order on the fields' own objects.
    m_machine->focus().textField = [](const DisplayObject& o) -> std::optional<Rect> {
        if (o.clip || o.button || !o.field || o.field->field.readOnly)
            return std::nullopt;
        return o.field->field.bounds;
    };
    m_machine->focus().objectOf = [this](const DisplayObject& o) -> avm1::Object* {
        return o.field ? m_machine->knownFieldObject(o.serial) : nullptr;
    };
    if (withSound)
        m_context.frameShown = [this](MovieClip& clip, int frame, bool jumped) {
            // Only the main timeline is made with no nesting.
            m_sound->frameShown(clip, frame, jumped, clip.nesting() == 0);
        };
    // Scripts draw into their pixel pictures with the movie's renderer.
    m_machine->drawIntoBitmap = [this](BitmapSurface& target, const BitmapDraw& what) {
        m_renderer.drawIntoBitmap(target, what);
    };
    m_machine->bitmapOfCharacter = [this](std::uint16_t id) {
        return loadScriptBitmap(*m_context.movie, id, m_machine->bitmapBudget);
    };
    m_root = std::make_unique<MovieClip>(m_context, movie->timeline);
    // The first frame's scripts run as soon as it shows.
    m_machine->setRoot(m_root.get());
    m_machine->runFrame();
}

SwfPlayer::~SwfPlayer() = default;

void SwfPlayer::tick() {
    const double rate = m_context.movie->header.frameRate();
    m_machine->advanceClock(1000.0 / (rate > 0 ? rate : 12.0));
    m_root->tick();
    for (auto& [number, level] : m_levels)
        level->tick();
    runLoads();
    m_machine->runFrame();
    m_input.refresh(*m_root); // what is under a still pointer may have changed
    runButtonActions();
}

namespace {

// Whether clip is still on the stage under root, holding at depth the
// button object of serial (an earlier block may have taken it away).
bool holdsButton(MovieClip& root, const QueuedButtonAction& a, int nesting = 0) {
    if (&root == a.clip) {
        const DisplayObject* o = root.displayObject(a.depth);
        return o && o->serial == a.serial;
    }
    if (nesting > 64)
        return false;
    for (const auto& [depth, object] : root.displayList())
        if (object.clip && holdsButton(*object.clip, a, nesting + 1))
            return true;
    return false;
}

} // namespace

const MovieClip* SwfPlayer::level(int number) const {
    const auto it = m_levels.find(number);
    return it == m_levels.end() ? nullptr : it->second.get();
}

// The files scripts asked for in the frame before are read now, so what
// they load shows from this frame on; their loaders hear how it went
// before this frame's scripts run.
void SwfPlayer::runLoads() {
    // A few files a frame; the others wait for the frames after.
    constexpr std::size_t kPerFrame = 8;
    std::vector<avm1::LoadRequest> requests = m_machine->takeLoadRequests();
    if (requests.size() > kPerFrame) {
        for (std::size_t i = kPerFrame; i < requests.size(); ++i)
            m_machine->requestLoad(requests[i]);
        requests.resize(kPerFrame);
    }
    bool levelsChanged = false;
    for (const avm1::LoadRequest& r : requests) {
        MovieClip* clip = r.target ? r.target->clip : nullptr;
        int level = r.level;
        if (clip == m_root.get())
            level = 0;
        if (level == 0) {
            m_machine->log(QStringLiteral("loading over the main timeline is not supported"));
            continue;
        }
        if (r.url.isEmpty()) { // unloading
            if (level > 0)
                levelsChanged |= m_levels.erase(level) > 0;
            else if (clip)
                clip->setLoaded(nullptr);
            continue;
        }
        if (level < 0 && !clip)
            continue; // the clip went before its file came
        const std::optional<QString> path = localFileFor(m_folder, r.url);
        if (!path) {
            m_machine->log(QStringLiteral("a file outside the movie's folder was not loaded"));
            m_machine->loadFinished(r, clip, 0, QStringLiteral("URLNotFound"));
            continue;
        }
        QString error;
        std::uint64_t bytes = 0;
        std::unique_ptr<LoadedContent> content =
            readLoadedFile(*path, (clip ? clip->nesting() : 1) + 1, error, bytes);
        if (!content) {
            m_machine->log(QStringLiteral("a file the movie loads could not be read"));
            m_machine->loadFinished(r, clip, bytes,
                                    bytes ? QStringLiteral("LoadNeverCompleted")
                                          : QStringLiteral("URLNotFound"));
            continue;
        }
        if (level > 0) {
            std::unique_ptr<MovieClip>& slot = m_levels[level];
            if (!slot)
                slot = std::make_unique<MovieClip>(m_context, MovieClip::emptyTimeline(), 1);
            clip = slot.get();
            levelsChanged = true;
            // The stage takes the colour of the first level that has one
            // when the main movie sets none.
            if (content->movie && content->movie->backgroundColor && !m_levelBackground) {
                m_levelBackground = true;
                m_renderer.setBackground(content->movie->backgroundColor);
            }
        }
        clip->setLoaded(std::move(content));
        m_machine->loadFinished(r, clip, bytes, {});
    }
    if (levelsChanged) {
        std::vector<const MovieClip*> levels;
        for (const auto& [number, level] : m_levels)
            levels.push_back(level.get());
        m_renderer.setLevels(std::move(levels));
    }
}

// The sounds of the buttons' transitions start, then the action blocks the
// pointer and keys asked for run at once, each on the timeline that holds
// its button; they are kept for whoever asks after.
void SwfPlayer::runButtonActions() {
    for (const ButtonSoundCue& cue : m_input.takeSounds())
        if (m_withSound)
            m_sound->startButtonSound(cue.buttonId, cue.transition);
    for (QueuedButtonAction& a : m_input.takeActions()) {
        if (a.clip && holdsButton(*m_root, a)) {
            if (!a.actions.isEmpty())
                m_machine->runActions(a.actions, *a.clip);
            else if (const DisplayObject* o = a.clip->displayObject(a.depth);
                     o && o->clip && !o->button && a.condition)
                m_machine->buttonEvent(*o->clip, a.condition); // a clip acting as a button
        }
        m_ranActions.push_back(std::move(a));
        if (m_ranActions.size() > 1024) // nobody is reading them
            m_ranActions.erase(m_ranActions.begin());
    }
}

void SwfPlayer::mouseHidesFocus(bool press) {
    // A press always hides it; movies made for players before version 9
    // also lose it when the pointer moves or lets go.
    if (press || m_context.movie->header.version < 9)
        m_machine->focus().highlight = false;
}

void SwfPlayer::focusLost() {
    m_machine->focus().highlight = false;
}

bool SwfPlayer::takesTab() {
    bool any = false;
    m_machine->runInput([&] { any = !avm1::tabOrder(*m_machine).empty(); });
    return any;
}

void SwfPlayer::mouseMove(QPointF stagePixels) {
    mouseHidesFocus(false);
    const SwfHeader& h = m_context.movie->header;
    const QPointF twips(stagePixels.x() * 20 + h.xMin, stagePixels.y() * 20 + h.yMin);
    m_machine->setMouse(stagePixels.x(), stagePixels.y());
    m_input.mouseMove(*m_root, twips);
    runButtonActions();
    m_machine->mouseMoved();
}

void SwfPlayer::mousePress() {
    mouseHidesFocus(true);
    m_input.mousePress(*m_root);
    runButtonActions();
    m_machine->mouseDown();
}

void SwfPlayer::mouseRelease() {
    mouseHidesFocus(false);
    m_input.mouseRelease(*m_root);
    runButtonActions();
    m_machine->mouseUp();
}

void SwfPlayer::keyPress(int code, const QString& text) {
    const std::uint8_t key = buttonKeyCode(code, text);
    avm1::Machine& m = *m_machine;
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab) {
        const bool back = code == Qt::Key_Backtab || m.keyIsDown(scriptKeyCode(Qt::Key_Shift));
        m.runInput([&] { avm1::tabFocus(m, back); });
    } else if (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Space) {
        // The focused button is pressed and let go.
        if (const std::uint64_t focused = m.focus().serial) {
            m_input.pressByKey(*m_root, focused);
            runButtonActions();
        }
    }
    m.keyDown(scriptKeyCode(code));
    m_input.keyPress(*m_root, key);
    runButtonActions();
}

void SwfPlayer::keyRelease(int code) {
    m_machine->keyUp(scriptKeyCode(code));
}

int scriptKeyCode(int qtKey) {
    static const std::pair<int, int> named[] = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},
        {Qt::Key_Return, 13},   {Qt::Key_Enter, 13},    {Qt::Key_Shift, 16},
        {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},      {Qt::Key_Pause, 19},
        {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},   {Qt::Key_Space, 32},
        {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
        {Qt::Key_Home, 36},     {Qt::Key_Left, 37},     {Qt::Key_Up, 38},
        {Qt::Key_Right, 39},    {Qt::Key_Down, 40},     {Qt::Key_Insert, 45},
        {Qt::Key_Delete, 46},   {Qt::Key_NumLock, 144}, {Qt::Key_ScrollLock, 145},
    };
    for (const auto& [qt, code] : named)
        if (qt == qtKey)
            return code;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15)
        return 112 + (qtKey - Qt::Key_F1);
    // Letters and digits: Qt's codes are the upper-case characters, as are
    // the scripts'.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    static const std::pair<int, int> punctuation[] = {
        {Qt::Key_Semicolon, 186},    {Qt::Key_Equal, 187},       {Qt::Key_Comma, 188},
        {Qt::Key_Minus, 189},        {Qt::Key_Period, 190},      {Qt::Key_Slash, 191},
        {Qt::Key_QuoteLeft, 192},    {Qt::Key_BracketLeft, 219}, {Qt::Key_Backslash, 220},
        {Qt::Key_BracketRight, 221}, {Qt::Key_Apostrophe, 222},
    };
    for (const auto& [qt, code] : punctuation)
        if (qt == qtKey)
            return code;
    return 0;
}

std::uint8_t buttonKeyCode(int qtKey, const QString& text) {
    switch (qtKey) {
    case Qt::Key_Left:
        return ButtonKeyLeft;
    case Qt::Key_Right:
        return ButtonKeyRight;
    case Qt::Key_Home:
        return ButtonKeyHome;
    case Qt::Key_End:
        return ButtonKeyEnd;
    case Qt::Key_Insert:
        return ButtonKeyInsert;
    case Qt::Key_Delete:
        return ButtonKeyDelete;
    case Qt::Key_Backspace:
        return ButtonKeyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ButtonKeyEnter;
    case Qt::Key_Up:
        return ButtonKeyUp;
    case Qt::Key_Down:
        return ButtonKeyDown;
    case Qt::Key_PageUp:
        return ButtonKeyPageUp;
    case Qt::Key_PageDown:
        return ButtonKeyPageDown;
    case Qt::Key_Tab:
        return ButtonKeyTab;
    case Qt::Key_Escape:
        return ButtonKeyEscape;
    default:
        break;
    }
    if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 126)
        return std::uint8_t(text[0].unicode());
    return 0;
}

int SwfPlayer::mixAudio(std::int16_t* out, int frames) {
    if (frames <= 0)
        return 0;
    m_sound->mix(out, frames, m_root->isPlaying());
    return frames;
}

int SwfPlayer::mixTickAudio(std::vector<std::int16_t>& out) {
    // A tick's sound never runs past a minute, whatever the movie claims.
    constexpr std::uint64_t kLongest = 60 * MixRate;
    std::uint64_t span = 0;
    const SoundMixer& s = *m_sound;
    if (s.streamRunning() && m_root->isPlaying() && m_root->totalFrames() > 1) {
        // Up to where the next frame starts; nothing when the stream is
        // already past it (that frame is due at once).
        const std::uint64_t next = s.clock().frameStart(m_root->currentFrame() + 1);
        span = next > s.streamTime() ? next - s.streamTime() : 0;
    } else {
        m_tickAudio += s.clock().frameRateSpan();
        span = std::uint64_t(m_tickAudio);
        m_tickAudio -= double(span);
    }
    span = std::min(span, kLongest);
    const std::size_t at = out.size();
    out.resize(at + span * 2);
    return mixAudio(out.data() + at, int(span));
}

QSize SwfPlayer::stageSize() const {
    const SwfHeader& h = m_context.movie->header;
    return QSize(std::max(1, int(std::lround(h.widthPixels()))),
                 std::max(1, int(std::lround(h.heightPixels()))));
}

void SwfPlayer::render(QImage& image, RenderQuality quality, int scaleMode) {
    const SwfHeader& h = m_context.movie->header;
    const QTransform t = SwfRenderer::stageTransform(Rect{h.xMin, h.xMax, h.yMin, h.yMax},
                                               QSizeF(image.size()), scaleMode);
    m_renderer.setFocusedField(m_machine->focus().serial);
    m_renderer.render(image, *m_root, t, quality);
    drawFocusRectangle(image, t, quality);
}

// The yellow rectangle over everything, just inside the box of what the
// focused object draws on the stage (rotated, the upright box around it).
void SwfPlayer::drawFocusRectangle(QImage& image, const QTransform& stage, RenderQuality quality) {
    if (!m_machine->focus().highlight || !m_machine->focus().serial)
        return; // the common case: no walk, no script looked at
    std::optional<avm1::Focusable> f;
    m_machine->runInput([&] { f = avm1::focusRectangle(*m_machine); });
    if (!f)
        return;
    // Three stage pixels wide, inside the box.
    constexpr double kWidth = 3 * 20;
    const QRectF outer(QPointF(f->x0, f->y0), QPointF(f->x1, f->y1));
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(outer);
    if (outer.width() > 2 * kWidth && outer.height() > 2 * kWidth)
        ring.addRect(outer.adjusted(kWidth, kWidth, -kWidth, -kWidth));
    // The box is in twips of the root, the stage transform takes pixels.
    const SwfHeader& h = m_context.movie->header;
    const QTransform twips(1 / 20.0, 0, 0, 1 / 20.0, -h.xMin / 20.0, -h.yMin / 20.0);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, quality != RenderQuality::Low);
    p.setTransform(twips * stage);
    p.fillPath(ring, QColor(255, 255, 0));
}

QImage SwfPlayer::render(QSize size, RenderQuality quality) {
    // A stage declared larger than any screen is drawn as large as a
    // picture memory is sure to hold.
    constexpr int kLargest = 8192;
    if (size.isEmpty())
        size = stageSize().boundedTo(stageSize().scaled(kLargest, kLargest, Qt::KeepAspectRatio));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    render(image, quality, 2);
    return image;
}

std::shared_ptr<const SwfMovie> loadSwfFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return nullptr;
    }
    // Movies are small; a file far past what a movie can be is not one.
    if (file.size() > (qint64(1) << 30)) {
        error = QStringLiteral("file too large for a movie");
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    return readSwfMovie(bytes, &error);
}

} // namespace kavimo::swf
