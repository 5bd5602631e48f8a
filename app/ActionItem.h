#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// One entry of a kit's menus or tool bars, as read from "menu.config" and
// "toolbar.config": an action, a container, a label, a separator and so on.
struct ActionItem {
    enum Kind : uint32_t {
        Separator = 0,
        Spacer = 1,
        Container = 2,
        Action = 3,
        Label = 4,
        AddressBar = 5,
        FilterEdit = 6,
    };
    static constexpr uint32_t kindMask = 0x0F;
    static constexpr uint32_t columnsShift = 4;
    static constexpr uint32_t columnsMask = 0xF0;
    static constexpr uint32_t styleShift = 8;
    static constexpr uint32_t styleMask = 0x700;
    static constexpr uint32_t menuFlag = 0x800;

    QByteArray name;
    // For a tool-bar action: the menu or pop-up tool bar that its button opens.
    QByteArray target;
    uint32_t flags = 0;

    Kind kind() const { return Kind(flags & kindMask); }
    int columns() const { return int((flags & columnsMask) >> columnsShift); }
    int toolButtonStyle() const { return int((flags & styleMask) >> styleShift); }
    bool targetIsMenu() const { return (flags & menuFlag) != 0; }
};

// An ordered tree of items; the root holds an empty item.
struct ActionTree {
    ActionItem item;
    std::vector<ActionTree> children;

    const ActionTree* findChild(const QByteArray& name) const
    {
        for (const ActionTree& child : children) {
            if (child.item.name == name)
                return &child;
        }
        return nullptr;
    }
};
