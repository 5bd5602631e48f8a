#pragma once

#include <QString>

// What a page of a TabGroup may say about itself: a tool tip of its own,
// which the group shows for the page's tab instead of the tip set on the tab.
// The document views of the window framework are such pages; a page class
// derives from its widget class and from this.
class TabPageRole {
public:
    virtual ~TabPageRole() = default;

    virtual QString toolTip() const = 0;
};
