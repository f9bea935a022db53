#pragma once
// A focus node that may ask for the focus when it first shows. The first focus
// the shell gives a page goes to a node that asks before any other; the
// screens' focusable elements say whether they ask.
namespace quelso {

class DemandeDeFocus {
public:
    virtual ~DemandeDeFocus() = default;
    virtual bool autofocus() const = 0;
};

} // namespace quelso
