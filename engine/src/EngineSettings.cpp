/*
 * Builds engine settings from an INI-style text on top of the defaults: it locates the settings
 * file under the XDG config folder or the user's home, reads at most 64 KiB of it, and applies
 * only the key=value lines of the [sharing] section. Section headers switch reading on and off, so
 * keys in other sections are skipped silently. Malformed lines, unknown keys and out-of-range
 * values leave the default and add a one-line warning when a warnings string is given.
 */
#include "EngineSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace kavimo::engine {

namespace fs = std::filesystem;

namespace {

// Strips spaces and tabs at both ends and a trailing carriage return, so CRLF files read like LF
// ones; a leading carriage return stays.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// ASCII only; any other byte is copied unchanged.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::uint64_t> number(std::string_view text, std::uint64_t max)
{
    std::uint64_t value = 0;
    // from_chars takes no sign or leading blank, so " 8" and "+8" fail; the end check rejects
    // trailing text ("12x"), and an empty value fails too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The bound is inclusive: listen_port 65535 passes, 65536 fails.
    if (error != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

std::optional<bool> boolean(std::string_view text)
{
    const std::string value = lower(text);
    // Case-insensitive through lower: "Yes" and "ON" are true; anything else, such as "2", is
    // rejected.
    if (value == "1" || value == "true" || value == "yes" || value == "on")
        return true;
    if (value == "0" || value == "false" || value == "no" || value == "off")
        return false;
    return std::nullopt;
}

} // namespace

fs::path EngineSettings::userFolder(const char* variable, const char* fallback)
{
    // A relative or empty variable is ignored, falling back to the home folder.
    if (const char* xdg = std::getenv(variable); xdg && *xdg && fs::path(xdg).is_absolute())
        return xdg;
    const char* home = std::getenv("HOME");
    std::string homeText = home ? home : "";
    if (homeText.empty()) {
        // Used only when HOME is unset or empty.
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            homeText = entry->pw_dir;
    }
    if (homeText.empty())
        return {};
    return fs::path(homeText) / fallback;
}

fs::path EngineSettings::defaultSettingsFile()
{
    const fs::path config = userFolder("XDG_CONFIG_HOME", ".config");
    // An empty folder gives an empty path, which load treats as no file and answers with the
    // defaults.
    return config.empty() ? fs::path() : config / "kavimo" / "kavimoreta.ini";
}

EngineSettings EngineSettings::load(const fs::path& file, std::string* warnings)
{
    EngineSettings settings;
    if (file.empty())
        return settings;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return settings;
    // A settings file is a few lines; anything far larger is not one.
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount is what was actually read, so a short file shrinks the buffer; a larger file is cut
    // at 64 KiB and its last partial line parsed as it stands.
    text.resize(static_cast<std::size_t>(in.gcount()));
    settings.applySettingsText(text, warnings);
    return settings;
}

void EngineSettings::applySettingsText(std::string_view text, std::string* warnings)
{
    const auto warn = [&](std::string_view line, std::string_view why) {
        if (!warnings)
            return;
        if (!warnings->empty())
            *warnings += '\n';
        *warnings += "kavimoreta.ini: ";
        *warnings += why;
        *warnings += ": ";
        *warnings += line.substr(0, 80);
    };
    bool inSharing = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // Without a newline the rest is the last line and the text empties, ending the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // "[Sharing]" matches after lowering, but "[ sharing ]" does not; any other header
            // turns reading off.
            inSharing = lower(line) == "[sharing]";
            continue;
        }
        if (!inSharing)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            warn(line, "not a key=value line");
            continue;
        }
        const std::string key = lower(trim(line.substr(0, equals)));
        std::string_view value = trim(line.substr(equals + 1));
        // A comment may follow the value.
        if (const std::size_t comment = value.find_first_of(";#"); comment != std::string_view::npos)
            value = trim(value.substr(0, comment));
        bool ok = true;
        if (key == "enabled") {
            const auto on = boolean(value);
            ok = on.has_value();
            if (on)
                sharing.enabled = *on;
        } else if (key == "listen_port") {
            const auto port = number(value, 65535);
            ok = port.has_value();
            if (port)
                sharing.listenPort = static_cast<std::uint16_t>(*port);
        } else if (key == "upload_kib") {
            const auto kib = number(value, 4U << 20); // up to 4 GiB/s
            ok = kib.has_value();
            if (kib)
                sharing.uploadBytesPerSecond = static_cast<std::uint32_t>(std::min<std::uint64_t>(*kib * 1024, INT32_MAX));
        } else if (key == "connections") {
            const auto count = number(value, 10000);
            // At least two connections: "1" warns and keeps the default of 50.
            ok = count && *count >= 2;
            if (ok)
                sharing.connections = static_cast<int>(*count);
        } else if (key == "stored_seeds") {
            const auto count = number(value, 1000);
            ok = count.has_value();
            if (count)
                sharing.storedSeeds = static_cast<int>(*count);
        } else {
            // Unknown keys get their own warning and skip the range warning below.
            warn(line, "unknown key");
            continue;
        }
        // A rejected value has left its field untouched.
        if (!ok)
            warn(line, "value out of range, default kept");
    }
}

} // namespace kavimo::engine
