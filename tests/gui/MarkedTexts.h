#pragma once

#include "ui/widgets/OwnTexts.h"

// A language that marks each of the program's own texts with its key ("<msg.join.noexe>Konnte ..."),
// so that a test can tell which texts a message is made of. Back to the built-in texts at the end.
class MarkedOwnTexts
{
public:
    MarkedOwnTexts()
    {
        for (const korvix::own::Entry* entry = korvix::own::begin(); entry != korvix::own::end(); ++entry)
            korvix::own::set(entry->key, u'<' + QString::fromLatin1(entry->key.data(), qsizetype(entry->key.size())) +
                                             u'>' + korvix::own::builtIn(entry->key));
    }
    ~MarkedOwnTexts() { korvix::own::reset(); }
    MarkedOwnTexts(const MarkedOwnTexts&) = delete;
    MarkedOwnTexts& operator=(const MarkedOwnTexts&) = delete;
};
