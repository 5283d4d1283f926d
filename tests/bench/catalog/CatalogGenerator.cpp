/*
 * Writes XML catalog files in one of several tree shapes for benchmarks that read catalogs.
 * writeCatalog chooses ids and parent ids for each entry according to the shape, and hands each
 * item to a Writer. The Writer appends items to an in-memory buffer and writes the buffer to the
 * file whenever it passes 1 MiB. finish closes the root element, writes what is left and reports
 * whether the open and every write succeeded. Captions come from index arithmetic over a fixed
 * word list, so the same shape and count always give the same file.
 */
#include "CatalogGenerator.h"

#include <QFile>

#include <cstdio>
#include <string>

namespace kavimo::catalog::bench {
namespace {

// Captions pick words from this pool modulo kWordCount, so changing the pool changes every caption
// but never the tree structure.
const char* const kWords[] = {"小兔子", "老虎", "月亮", "星星", "小燕子", "拼音",   "汉字",
                              "数学",   "英语", "儿歌", "故事", "大象",   "熊猫", "春天",
                              "彩虹",   "小鸭", "蝴蝶", "花园", "宝宝",   "快乐"};
// The element count of kWords, worked out at compile time; with the list as shown it is 20.
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);

// After a failed open, later calls still run, and m_ok simply stays false until finish reports it.
class Writer {
public:
    explicit Writer(const QString& path) : m_file(path) {
        // Truncate makes a rerun replace an older, longer file completely instead of leaving its
        // tail behind.
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n");
    }
    void entry(const char* type, const std::string& id, const std::string& pid,
               const std::string& name) {
        // Writes one item per line, with the fields copied as given between the tags.
        put("<item><type>" + std::string(type) + "</type><id>" + id + "</id><pid>" + pid +
            "</pid><name>" + name + "</name></item>\n");
    }
    bool finish() {
        put("</catalog>\n");
        // Because of the &&, a failure from the open or an earlier flush stays false, and
        // short-circuiting skips the write altogether.
        m_ok = m_ok && m_file.write(m_buffer.data(), qint64(m_buffer.size())) == qint64(m_buffer.size());
        return m_ok;
    }

private:
    void put(const std::string& s) {
        m_buffer += s;
        // Flushing once the buffer passes 1 MiB keeps memory bounded however many entries are
        // written.
        if (m_buffer.size() > (1u << 20)) {
            m_ok = m_ok && m_file.write(m_buffer.data(), qint64(m_buffer.size())) == qint64(m_buffer.size());
            m_buffer.clear();
        }
    }
    QFile m_file;
    std::string m_buffer;
    // Set by the constructor's open and then only ever cleared by a failing write.
    bool m_ok = false;
};

// For k = 25 the caption is "第26辑 " + kWords[5] + kWords[(1 + 3) % 20 = 4] + "精选".
std::string folderCaption(int k) {
    return "第" + std::to_string(k + 1) + "辑 " + kWords[k % kWordCount] +
           kWords[(k / kWordCount + 3) % kWordCount] + "精选";
}

// For k = 10 the caption is kWords[70 % 20 = 10] + kWords[(3 + 1) % 20 = 4] + " 第11集 " + kWords[0]
// + "的故事".
std::string programmeCaption(int k) {
    return std::string(kWords[(k * 7) % kWordCount]) + kWords[(k / 3 + 1) % kWordCount] + " 第" +
           std::to_string(k % 50 + 1) + "集 " + kWords[(k / 11) % kWordCount] + "的故事";
}

std::string num(long long v) { return std::to_string(v); }

} // namespace

// "?" can only come back for a value outside the six enumerators.
const char* shapeName(Shape shape) {
    switch (shape) {
    case Shape::Folders: return "folders of 50";
    case Shape::SameIdChain: return "same id, each under the last";
    case Shape::SameIdSpread: return "same id, under 1000 folders in turn";
    case Shape::Chain: return "nested chain";
    case Shape::LastFolder: return "all under the last of many folders";
    case Shape::FoldersFirst: return "folders first, programmes in turn";
    }
    return "?";
}

// Numeric ids start at base, so they all have seven digits; an entry count of zero or less writes
// only the root element.
bool writeCatalog(const QString& path, Shape shape, int entries) {
    Writer w(path);
    const long long base = 1000000;
    switch (shape) {
    case Shape::Folders:
        // Each folder uses one id and then takes up to 50 programmes, with every fifth one typed
        // "1". With entries = 103, folders are 1000000, 1000051 and 1000102, and the last folder
        // gets no programmes.
        for (int i = 0, folder = 0; i < entries; ++folder) {
            const long long fid = base + i;
            w.entry("0", num(fid), "", folderCaption(folder));
            ++i;
            for (int j = 0; j < 50 && i < entries; ++j, ++i)
                w.entry(j % 5 == 0 ? "1" : "4", num(base + i), num(fid), programmeCaption(i));
        }
        break;
    // The first entry has no parent, and every later entry names id "7", which is its own id, as
    // its parent.
    case Shape::SameIdChain:
        for (int i = 0; i < entries; ++i)
            w.entry("0", "7", i == 0 ? "" : "7", programmeCaption(i));
        break;
    case Shape::SameIdSpread:
        // The first 1000 entries are folders f0 to f999; each later entry i goes under f(i %
        // 1000), so i = 1003 lands under f3.
        for (int i = 0; i < entries; ++i) {
            if (i < 1000)
                w.entry("0", "f" + num(i), "", folderCaption(i));
            else
                w.entry("4", "7", "f" + num(i % 1000), programmeCaption(i));
        }
        break;
    case Shape::Chain:
        // Each entry's parent is the entry just before it, giving a single chain entries deep.
        for (int i = 0; i < entries; ++i)
            w.entry("0", num(base + i), i == 0 ? "" : num(base + i - 1), programmeCaption(i));
        break;
    case Shape::LastFolder:
        // With entries = 10, folders are 1000000 to 1000004 and programmes 1000005 to 1000009, all
        // under 1000004.
        for (int i = 0; i < entries; ++i) {
            if (i < entries / 2)
                w.entry("0", num(base + i), "", folderCaption(i));
            else
                w.entry("4", num(base + i), num(base + entries / 2 - 1), programmeCaption(i));
        }
        break;
    case Shape::FoldersFirst: {
        // With entries = 102 there are 3 folders, and programmes 3, 4 and 5 go under base + 0,
        // base + 1 and base + 2 in turn.
        const int folders = entries / 51 + 1;
        for (int i = 0; i < entries; ++i) {
            if (i < folders)
                w.entry("0", num(base + i), "", folderCaption(i));
            else
                w.entry("4", num(base + i), num(base + i % folders), programmeCaption(i));
        }
        break;
    }
    }
    // The result is false if the open or any flush failed.
    return w.finish();
}

} // namespace kavimo::catalog::bench
