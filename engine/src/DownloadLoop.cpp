#include "DownloadLoop.h"

#include <algorithm>
#include <random>

namespace kavimo::engine {

namespace {

thread_local bool t_onLoopThread = false;

} // namespace

DownloadLoop::DownloadLoop(const EngineSettings& settings, StreamList streams, Events events)
    : m_settings(settings), m_streams(std::move(streams)), m_events(std::move(events)),
      m_jitterState(std::random_device{}() | 1ULL)
{
}

DownloadLoop::~DownloadLoop()
{
    stop();
}

bool DownloadLoop::onLoopThread()
{
    return t_onLoopThread;
}

bool DownloadLoop::start()
{
    ensureCurl();
    m_multi.reset(curl_multi_init());
    if (!m_multi)
        return false;
    m_stop = false;
    try {
        m_thread = std::thread(&DownloadLoop::run, this);
    } catch (...) {
        m_multi.reset();
        return false;
    }
    return true;
}

void DownloadLoop::stop()
{
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    m_multi.reset();
}

void DownloadLoop::streamsChanged()
{
    m_streamsChanged = true;
    wake();
}

void DownloadLoop::wake()
{
    if (m_multi)
        curl_multi_wakeup(m_multi.get());
}

void DownloadLoop::run()
{
    t_onLoopThread = true;
    while (!m_stop) {
        try {
            auto now = Clock::now();
            if (m_streamsChanged.exchange(false))
                syncSlots(now);
            int ended = watchTransfers(now);
            startTransfers(now);
            int running = 0;
            curl_multi_perform(m_multi.get(), &running);
            ended += collectFinished();
            now = Clock::now();
            for (auto& [number, slot] : m_slots) {
                if (slot.transfer)
                    checkpoint(slot, now, false);
            }
            // A transfer that ended may have a successor to start now.
            curl_multi_poll(m_multi.get(), nullptr, 0, ended > 0 ? 0 : pollTimeoutMs(now), nullptr);
        } catch (...) {
            // Out of memory and the like: pause, then try again.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    for (auto& [number, slot] : m_slots) {
        if (slot.transfer)
            abortTransfer(slot);
        checkpoint(slot, Clock::now(), true);
    }
    m_slots.clear();
}

void DownloadLoop::syncSlots(Clock::time_point now)
{
    for (const auto& stream : m_streams()) {
        auto [it, added] = m_slots.try_emplace(stream->number());
        Slot& slot = it->second;
        if (added)
            slot.stream = stream;
        if (stream->transport() != Stream::Transport::Http)
            continue; // the swarm brings its bytes, or decides first
        const std::uint64_t request = stream->requestSerial.load();
        if (request != slot.seenRequest) {
            // Asked for again: a stream that gave up gets a fresh start.
            slot.seenRequest = request;
            slot.failures = 0;
            slot.retryAt = std::min(slot.retryAt, now);
        }
        if (!slot.transfer)
            checkComplete(slot);
    }
}

int DownloadLoop::watchTransfers(Clock::time_point now)
{
    int ended = 0;
    for (auto& [number, slot] : m_slots) {
        if (!slot.transfer)
            continue;
        Transfer& transfer = *slot.transfer;
        if (now - transfer.lastActivity() > m_settings.stallTimeout) {
            const bool progress = transfer.madeProgress();
            const bool revalidation = transfer.plan().revalidate;
            abortTransfer(slot);
            finishTransfer(slot, Transfer::Outcome::Retry, progress, revalidation);
            ++ended;
            continue;
        }
        const Stream::State state = slot.stream->state();
        if (state.demandSerial == slot.seenDemand)
            continue;
        if (!state.demand || state.ranges.contains(*state.demand)) {
            slot.seenDemand = state.demandSerial;
            continue;
        }
        const std::uint64_t wanted = *state.demand;
        const std::uint64_t position = transfer.position();
        const auto& last = transfer.plan().last;
        const bool soon = position <= wanted && wanted - position <= m_settings.jumpDistance && (!last || wanted <= *last);
        if (soon) {
            slot.seenDemand = state.demandSerial;
            continue;
        }
        // A transfer started for one reader gets a head start before another
        // reader may move it; the demand is looked at again later.
        if (transfer.plan().forReader && transfer.received() < m_settings.protectedRunBytes)
            continue;
        const bool progress = transfer.madeProgress();
        abortTransfer(slot);
        if (progress)
            slot.failures = 0;
        slot.retryAt = now;
        ++ended;
    }
    return ended;
}

std::optional<Transfer::Plan> DownloadLoop::plan(const Stream::State& state) const
{
    if (state.failed)
        return std::nullopt;
    Transfer::Plan plan;
    if (state.revalidating) {
        plan.ifRange = state.validator;
        plan.revalidate = true;
        return plan;
    }
    if (state.complete)
        return std::nullopt;
    plan.ifRange = state.validator;
    const bool readerWaits = state.demand && !state.ranges.contains(*state.demand);
    std::uint64_t start = state.ranges.firstMissing(readerWaits ? *state.demand : 0);
    plan.forReader = readerWaits;
    if (state.length) {
        const std::uint64_t length = *state.length;
        if (start >= length) {
            start = state.ranges.firstMissing(0);
            plan.forReader = false;
        }
        if (start >= length) {
            if (state.lengthVerified)
                return std::nullopt;
            // Every byte up to a tentative length is there: ask beyond it,
            // which confirms the length or brings the rest.
            start = length;
        }
    }
    plan.start = start;
    const std::uint64_t next = state.ranges.nextPresent(start);
    if (next != RangeSet::npos)
        plan.last = next - 1;
    // A few stored bytes on each side are asked for again; the transfer
    // compares them, so a piece of another version is never kept beside
    // them, whether or not the server gives a validator.
    plan.start -= std::min(m_settings.overlapBytes, start - state.ranges.contiguousBegin(start));
    if (plan.last) {
        const std::uint64_t after = *plan.last + 1;
        *plan.last += std::min(m_settings.overlapBytes, state.ranges.contiguousEnd(after) - after);
    }
    return plan;
}

void DownloadLoop::startTransfers(Clock::time_point now)
{
    struct Candidate {
        Slot* slot;
        Transfer::Plan plan;
        std::uint64_t demandSerial;
        std::uint64_t request;
    };
    std::vector<Candidate> candidates;
    std::vector<Slot*> readerless; // started for a reader that no longer waits
    int background = 0;
    // A revalidation is one small request and never waits for a place.
    const auto limited = [](const Transfer::Plan& plan) { return !plan.forReader && !plan.revalidate; };
    for (auto& [number, slot] : m_slots) {
        if (slot.transfer) {
            if (!servesReader(slot) && !slot.transfer->plan().revalidate) {
                ++background;
                if (slot.transfer->plan().forReader)
                    readerless.push_back(&slot);
            }
            continue;
        }
        if (now < slot.retryAt)
            continue;
        const Stream::State state = slot.stream->state();
        if (state.transport != Stream::Transport::Http || state.failed || (state.complete && !state.revalidating))
            continue;
        auto next = plan(state);
        if (!next) {
            checkComplete(slot);
            continue;
        }
        candidates.push_back({&slot, std::move(*next), state.demandSerial, slot.stream->requestSerial.load()});
    }
    // A transfer a reader started passes the limit only while the reader
    // waits; after an abandoned seek it gives way, and its stream queues
    // like any other.
    while (background > m_settings.maxParallelDownloads && !readerless.empty()) {
        abortTransfer(*readerless.back());
        readerless.back()->retryAt = now;
        readerless.pop_back();
        --background;
    }
    // Streams a reader waits for come first and always start; the others,
    // the most recently requested first, share the parallel transfers.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.plan.forReader != b.plan.forReader)
            return a.plan.forReader;
        return a.request > b.request;
    });
    for (Candidate& candidate : candidates) {
        if (limited(candidate.plan) && background >= m_settings.maxParallelDownloads)
            continue;
        Slot& slot = *candidate.slot;
        auto transfer = std::make_unique<Transfer>(slot.stream, std::move(candidate.plan), m_settings);
        if (!transfer->valid() || curl_multi_add_handle(m_multi.get(), transfer->handle()) != CURLM_OK) {
            slot.retryAt = now + backoff(++slot.failures);
            continue;
        }
        if (limited(transfer->plan()))
            ++background;
        slot.seenDemand = candidate.demandSerial;
        slot.transfer = std::move(transfer);
    }
}

int DownloadLoop::collectFinished()
{
    int ended = 0;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &transfer);
        curl_multi_remove_handle(m_multi.get(), handle);
        if (!transfer)
            continue;
        auto it = m_slots.find(transfer->stream()->number());
        if (it == m_slots.end() || it->second.transfer.get() != transfer)
            continue;
        const Transfer::Outcome outcome = transfer->finish(code);
        const bool progress = transfer->madeProgress();
        const bool revalidation = transfer->plan().revalidate;
        it->second.unsaved += transfer->takeUnsaved();
        it->second.transfer.reset();
        if (revalidation)
            it->second.stream->endRevalidation();
        finishTransfer(it->second, outcome, progress, revalidation);
        ++ended;
    }
    return ended;
}

void DownloadLoop::abortTransfer(Slot& slot)
{
    curl_multi_remove_handle(m_multi.get(), slot.transfer->handle());
    slot.unsaved += slot.transfer->takeUnsaved();
    const bool revalidation = slot.transfer->plan().revalidate;
    slot.transfer.reset();
    if (revalidation)
        slot.stream->endRevalidation(); // once per run, answered or not
}

void DownloadLoop::finishTransfer(Slot& slot, Transfer::Outcome outcome, bool progress, bool revalidation)
{
    if (revalidation && slot.stream->complete()) {
        // The stored stream stands: the server confirmed it, or could not be
        // asked and is not asked again this run.
        checkComplete(slot);
        return;
    }
    const auto now = Clock::now();
    if (progress)
        slot.failures = 0;
    switch (outcome) {
    case Transfer::Outcome::Done:
        if (progress) {
            slot.retryAt = now;
        } else {
            slot.retryAt = now + backoff(++slot.failures);
        }
        break;
    case Transfer::Outcome::Retry:
        slot.retryAt = now + backoff(++slot.failures);
        break;
    case Transfer::Outcome::RetryNow:
        // Counted, so that a server flipping between versions gives up.
        ++slot.failures;
        slot.retryAt = now;
        break;
    case Transfer::Outcome::Fatal:
        slot.stream->setFailed(true);
        break;
    }
    if (slot.failures > m_settings.maxFailures)
        slot.stream->setFailed(true);
    checkpoint(slot, now, true);
    checkComplete(slot);
}

void DownloadLoop::checkComplete(Slot& slot)
{
    if (slot.completionReported || slot.stream->revalidating() || !slot.stream->tryComplete())
        return;
    slot.completionReported = true;
    if (!slot.stream->claimCompletionReport())
        return;
    if (m_events.completed)
        m_events.completed(slot.stream);
}

void DownloadLoop::checkpoint(Slot& slot, Clock::time_point now, bool force)
{
    if (slot.transfer)
        slot.unsaved += slot.transfer->takeUnsaved();
    const auto since = now - slot.lastCheckpoint;
    const bool due = (slot.unsaved >= m_settings.checkpointBytes && since >= m_settings.checkpointSpacing) ||
                     (slot.unsaved > 0 && since >= m_settings.checkpointInterval);
    if (!force && !due)
        return;
    slot.unsaved = 0;
    slot.lastCheckpoint = now;
    if (m_events.checkpoint)
        m_events.checkpoint(slot.stream);
}

DownloadLoop::Clock::duration DownloadLoop::backoff(int failures)
{
    // Doubling pause with a quarter of jitter, so that clients that lost the
    // server together do not return together.
    auto delay = m_settings.retryBaseDelay;
    for (int i = 1; i < failures && delay < m_settings.retryMaxDelay; ++i)
        delay *= 2;
    delay = std::min(delay, m_settings.retryMaxDelay);
    m_jitterState ^= m_jitterState << 13;
    m_jitterState ^= m_jitterState >> 7;
    m_jitterState ^= m_jitterState << 17;
    const double factor = 0.75 + 0.5 * static_cast<double>(m_jitterState % 1000) / 1000.0;
    return std::chrono::duration_cast<Clock::duration>(delay * factor);
}

bool DownloadLoop::servesReader(const Slot& slot)
{
    return slot.transfer && slot.transfer->plan().forReader && slot.stream->hasDemand();
}

int DownloadLoop::pollTimeoutMs(Clock::time_point now) const
{
    // Active transfers are watched for stalls; an idle loop sleeps until
    // woken (new streams, readers, shut-down).
    bool active = false;
    for (const auto& [number, slot] : m_slots)
        active = active || slot.transfer;
    auto timeout = active ? std::min<Clock::duration>(std::chrono::milliseconds(250), m_settings.stallTimeout / 4)
                          : Clock::duration(std::chrono::seconds(5));
    for (const auto& [number, slot] : m_slots) {
        if (!slot.transfer && slot.retryAt > now)
            timeout = std::min(timeout, slot.retryAt - now);
        if (servesReader(slot))
            timeout = std::min<Clock::duration>(timeout, std::chrono::milliseconds(20));
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    return static_cast<int>(std::max<long long>(ms, 1));
}

} // namespace kavimo::engine
