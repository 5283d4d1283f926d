#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

// Tests that read the SWF corpus beside the project (../shared/swf-corpus).
// CI always has it, so a missing corpus fails the test loudly; a developer
// without it sets KAVIMO_ALLOW_MISSING_CORPUS=1 to skip those tests instead.
// marker is a file of the corpus; use in a test body or SetUp.
#define KAVIMO_REQUIRE_SWF_CORPUS(marker)                                                          \
    do {                                                                                           \
        const QString kavimoCorpusMarker = (marker);                                               \
        if (QFile::exists(kavimoCorpusMarker))                                                     \
            break;                                                                                 \
        if (qEnvironmentVariableIsSet("KAVIMO_ALLOW_MISSING_CORPUS"))                              \
            GTEST_SKIP() << "no SWF corpus: " << qPrintable(kavimoCorpusMarker);                   \
        GTEST_FAIL() << "no SWF corpus: " << qPrintable(kavimoCorpusMarker)                        \
                     << " (set KAVIMO_ALLOW_MISSING_CORPUS=1 to skip these tests)";                \
    } while (false)
