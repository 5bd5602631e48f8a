#pragma once

#include <QByteArray>

#include <vector>

// The key capabilities a host may ask about with XTGETTCAP: termcap name,
// terminfo name and the key in the key maps' notation, in lookup order.
struct TermcapKey {
    QByteArray termcap;
    QByteArray terminfo;
    QByteArray keys;
};

const std::vector<TermcapKey>& termcapKeys();
