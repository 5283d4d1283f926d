/*
 * Checks the loader's placement of catalog entries against a direct reference. plainTree rebuilds
 * the expected depth-first list from the raw id, parent id and name triples. Three hundred seeded
 * random catalogs go through both the reference and CatalogLoader, and the two listings must match
 * line for line. Small id pools produce duplicate ids, self-parents, chains and entries whose
 * parent comes later, which the reference drops.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogModel.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;

namespace {

// The placement rule done the plain way: nodes in a vector in depth-first
// order, the parent found by scanning down from the highest index.
struct PlainNode {
    std::string id;
    std::string name;
    int level;
    // The number of nodes in the subtree rooted here, the node itself included; the next child
    // goes at index + size.
    int size;
};

std::vector<std::string> plainTree(const std::vector<std::array<std::string, 3>>& entries) {
    std::vector<PlainNode> nodes;
    std::vector<int> parents;
    for (const auto& [id, pid, name] : entries) {
        // An empty parent id makes a root at level 0, appended at the end.
        if (pid.empty()) {
            nodes.push_back({id, name, 0, 1});
            parents.push_back(-1);
            continue;
        }
        // Scanning down picks the most recently placed node with that id when ids repeat.
        int p = int(nodes.size()) - 1;
        while (p >= 0 && nodes[std::size_t(p)].id != pid)
            --p;
        // An entry whose parent has not been placed yet is dropped, not kept for later.
        if (p < 0)
            continue;
        // The child goes right after the parent's current subtree, so siblings keep input order. A
        // parent at 3 with size 2 gets its new child at 5.
        const int at = p + nodes[std::size_t(p)].size;
        // Stored parent indices at or past the insertion point move up by one to follow the
        // shifted nodes.
        for (int& q : parents)
            if (q >= at)
                ++q;
        nodes.insert(nodes.begin() + at, {id, name, nodes[std::size_t(p)].level + 1, 1});
        parents.insert(parents.begin() + at, p);
        // Each ancestor's size grows by one, following parent links up to a root.
        for (int a = p; a >= 0; a = parents[std::size_t(a)])
            ++nodes[std::size_t(a)].size;
    }
    std::vector<std::string> out;
    for (const PlainNode& n : nodes)
        out.push_back(std::to_string(n.level) + " " + n.id + " " + n.name);
    return out;
}

TEST(Placement, AgreesWithThePlainRuleOnRandomCatalogs) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        // Few distinct ids, so that duplicates, entries before their parent,
        // self-parents and long chains all come up.
        const int idPool = 2 + int(rng() % 30);
        const int count = 1 + int(rng() % 400);
        std::vector<std::array<std::string, 3>> entries;
        QByteArray body;
        for (int i = 0; i < count; ++i) {
            const std::string id = std::to_string(rng() % unsigned(idPool));
            std::string pid;
            const unsigned r = rng() % 10;
            if (r == 0)
                pid = "";
            else if (r < 4 && !entries.empty())
                pid = entries.back()[0]; // under the previous entry: chains
            else
                pid = std::to_string(rng() % unsigned(idPool));
            const std::string name = "n" + std::to_string(i);
            entries.push_back({id, pid, name});
            body += "<i><type>1</type><id>" + QByteArray::fromStdString(id) + "</id><pid>" +
                    QByteArray::fromStdString(pid) + "</pid><name>" +
                    QByteArray::fromStdString(name) + "</name></i>\n";
        }
        CatalogModel model;
        // Loading must succeed on every random catalog, dropped entries included.
        ASSERT_EQ(CatalogLoader::loadBytes(model, wrap(body)).status, LoadStatus::Loaded);
        std::vector<std::string> ours;
        for (int n = 0; n < model.count(); ++n) {
            ours.push_back(std::to_string(model.level(n)) + " " + std::string(model.idUtf8(n)) +
                           " " + std::string(model.captionUtf8(n)));
            // Each node must sit one level below its parent, or at level 0 without one.
            ASSERT_EQ(model.parent(n) == NoNode ? 0 : model.level(model.parent(n)) + 1,
                      model.level(n));
        }
        ASSERT_EQ(ours, plainTree(entries)) << "seed " << seed;
    }
}

} // namespace
