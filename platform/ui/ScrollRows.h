#pragma once
// What a ScrollList lays out: the row views it recycles (ScrollRowView), their height hint
// (LayoutElement), the data source that makes them and the spacer after the last row.
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/system/FreshOnCopy.h"

namespace puffkin {

class ScrollList;

// What a row element tells the list laying it out, so that elements need not know the list;
// ScrollList implements it.
class ScrollRowsHost {
public:
    // A minimum height or the spacer changed: the list lays its rows out again.
    virtual void OnElementChanged() = 0;

protected:
    ~ScrollRowsHost() = default;
};

// Layout hint of a row view: its minimum height is the height the list draws the row with. Changing
// it re-lays out the list at once (rows below move), without asking the data source again.
class LayoutElement : public ComponentOf<LayoutElement> {
public:
    float minHeight() const { return _minHeight; }
    // A negative value means "not set": the list then uses the size the data source gave.
    void SetMinHeight(float h);

private:
    friend class ScrollList;
    float _minHeight = -1;
    struct Owner {
        ScrollRowsHost* list = nullptr;  // the list laying this element out, if any
    };
    FreshOnCopy<Owner> _owner;
};

// Base of every row view. Derive with ComponentOf<MyRow, ScrollRowView>.
class ScrollRowView : public Component {
public:
    // The data row this view shows (-1 while pooled).
    int rowIndex() const { return _bound.rowIndex; }
    // The view's place among the list's laid-out rows (equals rowIndex unless the list loops).
    int listPosition() const { return _bound.listPosition; }
    bool isBound() const { return _bound.rowIndex >= 0; }
    ScrollList* list() const { return _bound.list; }

    // Called for bound views by ScrollList::RefreshActiveRowViews: redraw from the row's data.
    virtual void RefreshRowView() {}
    // The row was tapped outside its buttons.
    virtual void OnRowTapped() {}

private:
    friend class ScrollList;
    // A copy is not bound to any row or list.
    struct Binding {
        int rowIndex = -1;
        int listPosition = -1;
        ScrollList* list = nullptr;
        ObjectId templateId = 0;
    };
    FreshOnCopy<Binding> _bound;
};

class IScrollListDataSource {
public:
    virtual ~IScrollListDataSource() = default;
    virtual int GetNumberOfRows(ScrollList& list) = 0;
    virtual float GetRowSize(ScrollList& list, int rowIndex) = 0;
    // A view for the row, normally list.GetRowView(template) filled with the row's data.
    virtual ScrollRowView& GetRowView(ScrollList& list, int rowIndex, int listPosition) = 0;
};

// Extra room after the last row (e.g. so the last row can scroll up to the top). It never takes
// less than zero height, whatever its minimum height says.
class ScrollSpacer {
public:
    bool activeSelf() const { return _active; }
    void SetActive(bool on);
    float minHeight() const { return _minHeight; }
    void SetMinHeight(float h);
    // The height it lays out with: 0 when inactive, else max(0, minHeight).
    float height() const { return _active && _minHeight > 0 ? _minHeight : 0; }

private:
    friend class ScrollList;
    struct Owner {
        ScrollRowsHost* list = nullptr;
    };
    FreshOnCopy<Owner> _owner;  // a copied list's spacer belongs to the copy, once enabled
    bool _active = true;
    float _minHeight = 0;
};

}  // namespace puffkin
