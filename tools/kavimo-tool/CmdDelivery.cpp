// Cipher, content addresses, programme links and publishing media for the
// content server. A catalog's media are published into the folder a content
// server serves as its download base address.
#include "ToolCommand.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "delivery/ContentAddress.h"
#include "delivery/ContentPublisher.h"
#include "delivery/ConversionError.h"
#include "delivery/ProgrammeLink.h"
#include "delivery/TextCipher.h"

#include "TorrentMetadata.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Writes the text as UTF-8, followed by a line break, to standard output.
void printLine(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// Splits args into the values of options (e.g. "--key VALUE" or
// "--key=VALUE"; the last one given counts) and the positional arguments;
// "--" ends the options. Nothing on a dangling option.
std::optional<std::pair<std::vector<std::optional<QString>>, QStringList>>
splitOptions(const QStringList& args, const QStringList& options) {
    // There is one slot per option, in the order of options; a slot stays empty unless its option
    // appears.
    std::vector<std::optional<QString>> values(std::size_t(options.size()));
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Everything after "--" is positional, even text that looks like an option: "-- --key"
        // yields the positional "--key".
        if (arg == "--") {
            positional += args.mid(i + 1);
            break;
        }
        bool matched = false;
        // The scan stops at the first option that matches.
        for (qsizetype o = 0; o < options.size() && !matched; ++o) {
            const QString& option = options[o];
            if (arg == option) {
                // The spaced form takes the next argument whatever it is, so "--key --base" gives
                // the key "--base"; an option as the last argument makes the whole split fail.
                if (i + 1 == args.size())
                    return std::nullopt;
                values[std::size_t(o)] = args[++i];
                matched = true;
            } else if (arg.startsWith(option + '=')) {
                // "--key=" sets an empty value, which value_or in cipherCommand keeps instead of
                // the default; "--keyx" matches no option.
                values[std::size_t(o)] = arg.mid(option.size() + 1);
                matched = true;
            }
        }
        // Unknown options such as "--other" fall through as positional arguments and count toward
        // the callers' positional checks.
        if (!matched)
            positional << arg;
    }
    return std::make_pair(std::move(values), positional);
}

std::optional<std::pair<std::optional<QString>, QStringList>> splitOption(const QStringList& args,
                                                                          const QString& option) {
    auto parsed = splitOptions(args, {option});
    if (!parsed)
        return std::nullopt;
    return std::make_pair(parsed->first.front(), parsed->second);
}

int cipherCommand(const QStringList& args, bool encipher) {
    const auto parsed = splitOption(args, "--key");
    // There must be exactly one positional argument, the text or hex to convert; a dangling --key
    // also lands here.
    if (!parsed || parsed->second.size() != 1) {
        std::fprintf(stderr, "usage: kavimo-tool %s [--key KEY] %s\n",
                     encipher ? "encipher" : "decipher", encipher ? "TEXT" : "HEX");
        return 2;
    }
    const QString key = parsed->first.value_or(kavimo::contentKey);
    const QString& text = parsed->second.front();
    // The result is printed as returned; this command has no failure exit besides usage.
    printLine(encipher ? kavimo::EncipherText(text, key) : kavimo::DecipherText(text, key));
    return 0;
}

int encipher(const QStringList& args) {
    return cipherCommand(args, true);
}

int decipher(const QStringList& args) {
    return cipherCommand(args, false);
}

int addressCommand(const QStringList& args) {
    const auto parsed = splitOption(args, "--base");
    // --base is required here although it is parsed as an option, and ID and TYPE must both be
    // present.
    if (!parsed || !parsed->first || parsed->second.size() != 2) {
        std::fprintf(stderr, "usage: kavimo-tool address --base URL ID TYPE\n");
        return 2;
    }
    try {
        // parseItemId throws ConversionError for an id it rejects; the handler below prints the
        // message and exits with 1.
        const std::int32_t id = kavimo::parseItemId(parsed->second[0]);
        printLine(kavimo::contentAddress(*parsed->first, id, parsed->second[1]));
        return 0;
    } catch (const kavimo::ConversionError& e) {
        std::fprintf(stderr, "kavimo-tool address: %s\n", e.what());
        return 1;
    }
}

int linkCommand(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kavimo-tool link URL\n");
        return 2;
    }
    // The link is checked step by step before parseProgrammeLink, so that the message can say
    // which part failed: first the marker, then the field count, then the id.
    const auto rest = kavimo::programmeLinkFields(args[0]);
    if (!rest) {
        std::fprintf(stderr, "kavimo-tool link: not a programme link (no \"TJID_\" in it)\n");
        return 1;
    }
    const QStringList fields = kavimo::splitLinkFields(*rest);
    // Fewer than four fields is an error that shows the count; more than four passes this check.
    if (fields.size() < 4) {
        std::fprintf(stderr,
                     "kavimo-tool link: the link has %d field(s) after \"TJID_\"; it needs four: "
                     "ID_NAME_TYPE_PARENT\n",
                     int(fields.size()));
        return 1;
    }
    // Given the two checks above, a null item here is reported as an id that does not decipher
    // under the content key.
    const kavimo::ContentItemPtr item = kavimo::parseProgrammeLink(args[0]);
    if (!item) {
        std::fprintf(stderr,
                     "kavimo-tool link: the id \"%s\" does not decipher under the content key\n",
                     fields[0].toUtf8().constData());
        return 1;
    }
    // Four lines in a fixed order: id, name, type, parent id.
    printLine(item->id);
    printLine(item->name);
    printLine(item->type);
    printLine(item->parentId);
    return 0;
}

int publishCommand(const QStringList& options) {
    // parsed->first holds the --base value at index 0 and the --tracker value at index 1.
    const auto parsed = splitOptions(options, {"--base", "--tracker"});
    if (!parsed || parsed->second.size() != 3) {
        std::fprintf(stderr, "usage: kavimo-tool publish [--base URL [--tracker URL]] CATALOG "
                             "MEDIA_DIR OUT_DIR\n");
        return 2;
    }
    const QStringList& args = parsed->second;
    // This is a copy, because a missing last slash is appended to it below.
    std::optional<QString> base = parsed->first[0];
    const std::optional<QString>& tracker = parsed->first[1];
    // The metadata's web seed is the file's content address, so without the
    // server's base address there is no metadata at all.
    if (tracker && !base) {
        // Exits with 2, as for wrong usage, before anything is loaded or copied.
        std::fprintf(stderr, "kavimo-tool publish: --tracker needs --base, the content server's "
                             "address that the metadata names as web seed\n");
        return 2;
    }
    if (base) {
        // An empty problem text means the address is accepted; any other text is printed and ends
        // the command with 1.
        if (const QString problem = kavimo::tool::baseAddressProblem(*base); !problem.isEmpty()) {
            std::fprintf(stderr, "kavimo-tool publish: --base: %s\n", qUtf8Printable(problem));
            return 1;
        }
        // Clients append the folder to the base as it is; a base without its
        // last slash is the operator's slip, not another address.
        if (!base->endsWith('/'))
            *base += '/';
    }
    if (tracker) {
        if (const QString problem = kavimo::tool::trackerAddressProblem(*tracker);
            !problem.isEmpty()) {
            std::fprintf(stderr, "kavimo-tool publish: --tracker: %s\n", qUtf8Printable(problem));
            return 1;
        }
    }
    kavimo::catalog::CatalogModel model;
    // Each load failure has its own message and exits with 1; in the malformed case the loader's
    // error text is trimmed.
    const auto loaded = kavimo::catalog::CatalogLoader::loadFile(model, args[0]);
    switch (loaded.status) {
    case kavimo::catalog::LoadStatus::Loaded:
        break;
    case kavimo::catalog::LoadStatus::Missing:
        std::fprintf(stderr, "kavimo-tool publish: no catalog file %s\n",
                     args[0].toUtf8().constData());
        return 1;
    case kavimo::catalog::LoadStatus::Unreadable:
        std::fprintf(stderr, "kavimo-tool publish: cannot read %s\n", args[0].toUtf8().constData());
        return 1;
    case kavimo::catalog::LoadStatus::Malformed:
        std::fprintf(stderr, "kavimo-tool publish: %s is not well-formed XML (line %d: %s)\n",
                     args[0].toUtf8().constData(), loaded.errorLine,
                     loaded.error.trimmed().toUtf8().constData());
        return 1;
    }
    kavimo::ContentPublisher::AfterCopy writeMetadata;
    // Without --base the callback stays empty. With it, the lambda captures base and tracker by
    // reference, which stay valid because publish runs within this function.
    if (base)
        writeMetadata = [&](const QString& target, const QString& serverPath) {
            // The web seed is the base plus the server path, e.g. BASE/ and a/b.flv give
            // BASE/a/b.flv; the metadata goes beside the copy, at its target path plus
            // metadataSuffix.
            return kavimo::tool::writeTorrentMetadata(target, *base + serverPath, tracker,
                                                      target +
                                                          kavimo::ContentPublisher::metadataSuffix);
        };
    const auto report = kavimo::ContentPublisher::publish(model, args[1], args[2], writeMetadata);
    // Problems are reported one per line, the summary is printed either way, and any problem makes
    // the exit status 1.
    for (const QString& problem : report.problems)
        std::fprintf(stderr, "kavimo-tool publish: %s\n", problem.toUtf8().constData());
    printLine(QStringLiteral("published %1 file(s) for %2 programme(s) into %3")
                  .arg(report.published)
                  .arg(report.programmes)
                  .arg(args[2]));
    return report.problems.isEmpty() ? 0 : 1;
}

} // namespace

// Each registration pairs a command name with its handler and the help text the tool shows.
KAVIMO_TOOL_COMMAND("encipher", encipher, "encipher [--key KEY] TEXT");
KAVIMO_TOOL_COMMAND("decipher", decipher, "decipher [--key KEY] HEX");
KAVIMO_TOOL_COMMAND("address", addressCommand, "address --base URL ID TYPE");
KAVIMO_TOOL_COMMAND("link", linkCommand, "link URL");
KAVIMO_TOOL_COMMAND("publish", publishCommand,
                    "publish [--base URL [--tracker URL]] CATALOG MEDIA_DIR OUT_DIR");
