/*
 * Drives one ranged HTTP download into a stream through curl. The constructor builds the request
 * with its Range and conditional headers; curl's header callback gathers each answer's status and
 * fields, and the blank line ending the final answer lets acceptResponse decide whether the body
 * is taken, where it starts and what length the stream gets. The body callback writes absent bytes
 * and compares present ones, and finish turns the flags left behind (confirmed, changed, disk
 * error, overrun) and curl's result into an outcome. Validators carry a kind prefix, "E:" for an
 * ETag and "L:" for a date.
 */
#include "Transfer.h"

#include "HttpParse.h"

#include <algorithm>

namespace kavimo::engine {

namespace {

// Only these statuses count as redirects to follow; any other status with a Location is judged as
// a final answer.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Validators are kept with their kind, so that an ETag is never compared
// with a date.
bool sameKindDiffers(const std::string& stored, const std::string& received)
{
    // Kinds match when the first character (the E or L prefix) matches; an empty side is never a
    // difference, so a stream without a validator is never reset here.
    return !stored.empty() && !received.empty() && stored[0] == received[0] && stored != received;
}

} // namespace

// If any curl setup step fails, m_handle is left empty, and that is the only sign of failure the
// constructor gives.
Transfer::Transfer(std::shared_ptr<Stream> stream, Plan plan, const EngineSettings& settings)
    : m_stream(std::move(stream)), m_plan(std::move(plan)), m_handle(curl_easy_init()),
      m_position(m_plan.start), m_lastActivity(std::chrono::steady_clock::now())
{
    if (!m_handle)
        return;
    CURL* h = m_handle.get();
    // The range is open-ended unless a last byte is planned, and inclusive: start 1000 and last
    // 1999 give "bytes=1000-1999".
    std::string range = "Range: bytes=" + std::to_string(m_plan.start) + "-";
    if (m_plan.last)
        range += std::to_string(*m_plan.last);
    curl_slist* list = curl_slist_append(nullptr, range.c_str());
    // A revalidation sends the stored validator as a plain condition, so an unchanged version can
    // answer 304; a resumed download instead sends If-Range, so a changed content comes whole as
    // 200 rather than as a mismatched range. Size above two means something follows the prefix.
    if (list && m_plan.revalidate && m_plan.ifRange.size() > 2) {
        const char* name = m_plan.ifRange[0] == 'E' ? "If-None-Match: " : "If-Modified-Since: ";
        list = curl_slist_append(list, (name + m_plan.ifRange.substr(2)).c_str());
    } else if (list && m_plan.start > 0 && m_plan.ifRange.size() > 2) {
        list = curl_slist_append(list, ("If-Range: " + m_plan.ifRange.substr(2)).c_str());
    }
    m_headers.reset(list);

    bool ok = list != nullptr;
    ok = ok && curl_easy_setopt(h, CURLOPT_URL, m_stream->address().c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(settings.maxRedirects)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_BUFFERSIZE, settings.receiveBufferBytes) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, "kavimoreta/2") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HEADERDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorText) == CURLE_OK;
    // CURLINFO_PRIVATE later maps a finished easy handle back to this Transfer.
    ok = ok && curl_easy_setopt(h, CURLOPT_PRIVATE, this) == CURLE_OK;
    if (!ok)
        m_handle.reset();
}

std::size_t Transfer::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* transfer = static_cast<Transfer*>(self);
    const std::size_t length = size * count;
    transfer->m_lastActivity = std::chrono::steady_clock::now();
    // Returning 0 makes curl abort the transfer.
    return transfer->headerLine(std::string_view(data, length)) ? length : 0;
}

std::size_t Transfer::onBody(char* data, std::size_t size, std::size_t count, void* self)
{
    return static_cast<Transfer*>(self)->body(data, size * count);
}

bool Transfer::headerLine(std::string_view line)
{
    // curl hands every answer in a chain (1xx, redirects) to this callback, so each status line
    // clears what the previous answer left.
    if (const auto status = http::parseStatusLine(line)) {
        // A new answer: a redirect's target or the final one after 1xx.
        m_status = *status;
        m_contentLength.reset();
        m_contentRange.clear();
        m_validator.clear();
        m_chunked = false;
        m_hasLocation = false;
        m_accepted = false;
        return true;
    }
    if (line == "\r\n" || line == "\n") {
        // 1xx answers and redirects with a target are skipped; a redirect without Location goes to
        // acceptResponse, which refuses it.
        if (m_status < 200 || (isRedirect(m_status) && m_hasLocation))
            return true; // curl goes on with the next answer
        return acceptResponse();
    }
    const auto field = http::parseHeaderLine(line);
    if (!field)
        return true;
    if (http::equalsIgnoreCase(field->name, "Content-Length")) {
        m_contentLength = http::parseDecimal(field->value);
    } else if (http::equalsIgnoreCase(field->name, "Content-Range")) {
        m_contentRange = field->value;
    } else if (http::equalsIgnoreCase(field->name, "ETag")) {
        // Weak tags cannot guard a range.
        if (field->value.substr(0, 2) != "W/")
            m_validator = "E:" + std::string(field->value);
    } else if (http::equalsIgnoreCase(field->name, "Last-Modified")) {
        // An ETag wins: a date only fills an empty validator, while a later strong ETag overwrites
        // the date.
        if (m_validator.empty())
            m_validator = "L:" + std::string(field->value);
    } else if (http::equalsIgnoreCase(field->name, "Transfer-Encoding")) {
        m_chunked = field->value.find("chunked") != std::string_view::npos;
    } else if (http::equalsIgnoreCase(field->name, "Location")) {
        m_hasLocation = !field->value.empty();
    }
    return true;
}

bool Transfer::adoptLength(std::uint64_t length, bool verified)
{
    const bool wasVerified = m_stream->state().lengthVerified;
    // A length the stream refuses means the stored content no longer fits it: the stream starts
    // over and the length is tried once more on the empty stream.
    if (!m_stream->setLength(length, verified)) {
        m_stream->reset();
        m_changed = true;
        if (!m_stream->setLength(length, verified))
            return false;
    }
    // m_verifiedNow is set only when this transfer is the one that first verified the length.
    if (verified && !wasVerified)
        m_verifiedNow = true;
    return true;
}

bool Transfer::acceptRevalidation(Stream::State& state)
{
    if (m_status == 304) {
        m_confirmed = true;
        // With m_confirmed set, acceptResponse returns true only for 304, and finish answers Done.
        return true; // no body follows
    }
    if (m_status != 200 && m_status != 206)
        return false; // not asked after all: the stored stream stands
    std::optional<std::uint64_t> total = m_contentLength;
    if (m_status == 206) {
        const auto range = http::parseContentRange(m_contentRange);
        // For 206 the total is Content-Range's complete length; an unknown total gives nullopt and
        // cannot match the stored length.
        total = range ? range->complete : std::nullopt;
    }
    if (!m_validator.empty() && m_validator == state.validator && total == state.length) {
        // A server that ignores the condition but shows the same version.
        m_confirmed = true;
        // Returning false makes curl abort before any body; finish still answers Done because the
        // stream is confirmed.
        return false;
    }
    // Another version, or one the server no longer shows with a validator:
    // the stored bytes go and this answer brings the content afresh.
    m_stream->reset();
    m_changed = true;
    // The state is refreshed so acceptResponse continues as a fresh download of the empty stream.
    state = m_stream->state();
    return true;
}

bool Transfer::acceptResponse()
{
    Stream::State state = m_stream->state();
    if (m_plan.revalidate && (!acceptRevalidation(state) || m_confirmed))
        return m_confirmed && m_status == 304;
    const bool changed = sameKindDiffers(state.validator, m_validator);
    if (m_status == 200) {
        // The whole content from its first byte: a server without ranges, or
        // a new version of the content.
        if (changed) {
            m_stream->reset();
            m_changed = true;
        }
        // A 200 body starts at byte 0 whatever was asked, so bytes already present are compared in
        // body rather than skipped.
        m_position = 0;
        if (m_contentLength) {
            if (!adoptLength(*m_contentLength, true))
                return false;
            m_bodyEnd = *m_contentLength;
        } else if (!m_changed && state.lengthVerified) {
            m_bodyEnd = state.length;
        }
    } else if (m_status == 206) {
        const auto range = http::parseContentRange(m_contentRange);
        if (!range || !range->first)
            return false;
        if (changed) {
            m_stream->reset();
            m_changed = true;
        }
        if (range->complete && !adoptLength(*range->complete, true))
            return false;
        m_position = *range->first;
        // The last byte is inclusive: "bytes 1000-1999/5000" gives position 1000, end 2000 and
        // length 5000.
        m_bodyEnd = *range->last + 1;
        // Without a total the piece may not reach past the length we know.
        if (!range->complete && !m_changed && state.lengthVerified)
            m_bodyEnd = std::min(*m_bodyEnd, *state.length);
    } else if (m_status == 416) {
        // Nothing at or beyond the start: the content ends there or earlier.
        const auto range = http::parseContentRange(m_contentRange);
        if (!range || !range->complete)
            return false;
        if (!adoptLength(*range->complete, true))
            return false;
        // m_accepted stays false after a 416, so body refuses any bytes; only the adopted length
        // is kept.
        return true;
    } else {
        return false;
    }
    // The validator is stored when it is new, differs from the stored one, or the stream was
    // reset.
    if (!m_validator.empty() && (changed || state.validator.empty() || m_changed))
        m_stream->setValidator(m_validator);
    m_accepted = true;
    return true;
}

std::size_t Transfer::body(const char* data, std::size_t size)
{
    // Bytes before acceptance stop curl with a write error.
    if (!m_accepted || size == 0)
        return size == 0 ? 0 : CURL_WRITEFUNC_ERROR;
    m_lastActivity = std::chrono::steady_clock::now();
    std::size_t usable = size;
    // Example: position 1900, end 2000, 300 bytes arriving gives 100 usable bytes; those are
    // stored, then the error stops curl and finish answers Retry.
    if (m_bodyEnd && m_position + usable > *m_bodyEnd) {
        usable = static_cast<std::size_t>(*m_bodyEnd - std::min(*m_bodyEnd, m_position));
        m_overrun = true;
    }
    std::size_t done = 0;
    while (done < usable) {
        // Each span is a run of present or absent bytes from the position, so a chunk is split
        // where a run ends.
        const Stream::Span span = m_stream->span(m_position);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(usable - done, span.end - m_position));
        if (span.present) {
            // Stored bytes are compared, never overwritten: a difference
            // means the content changed since they came, and the stream
            // starts over rather than keep two versions side by side.
            if (!m_stream->matches(m_position, data + done, n)) {
                m_stream->reset();
                m_changed = true;
                return CURL_WRITEFUNC_ERROR;
            }
        } else {
            const auto filled = m_stream->write(m_position, data + done, n);
            if (!filled) {
                m_diskError = true;
                return CURL_WRITEFUNC_ERROR;
            }
            m_filled += *filled;
            m_unsaved += n;
        }
        m_position += n;
        m_received += n;
        done += n;
    }
    return m_overrun ? CURL_WRITEFUNC_ERROR : size;
}

Transfer::Outcome Transfer::finish(CURLcode code)
{
    // The order sets precedence: confirmation over a disk error, a disk error over a change, a
    // change over curl's result.
    if (m_confirmed)
        return Outcome::Done;
    if (m_diskError)
        return Outcome::Fatal;
    if (m_changed)
        return Outcome::RetryNow;
    // A 416 skips this block and finishes like an accepted answer once curl succeeds.
    if (!m_accepted && m_status != 416) {
        if (code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT)
            return Outcome::Fatal;
        // 4xx answers are final, except those that ask to come back later.
        if (m_status >= 400 && m_status < 500 && m_status != 408 && m_status != 425 && m_status != 429)
            return Outcome::Fatal;
        // 204 and unfollowed 3xx answers bring no usable body; other answers, such as 5xx, 408,
        // 425, 429 or transport errors, are retried.
        if (m_status == 204 || (m_status >= 300 && m_status < 400))
            return Outcome::Fatal;
        return Outcome::Retry;
    }
    if (code != CURLE_OK || m_overrun)
        return Outcome::Retry;
    // A 200 without Content-Length learns its length only at the end.
    if (m_status == 200 && !m_contentLength) {
        // The body's end is its length: certain after a chunked body's last
        // chunk, only tentative where the server just closed the connection.
        if (m_bodyEnd)
            return m_position == *m_bodyEnd ? Outcome::Done : Outcome::Retry;
        // The position becomes the length, verified only for chunked bodies; a conflicting length
        // resets the stream, which asks for an immediate retry.
        if (!adoptLength(m_position, m_chunked))
            return Outcome::Retry;
        if (m_changed)
            return Outcome::RetryNow;
    }
    return Outcome::Done;
}

} // namespace kavimo::engine
