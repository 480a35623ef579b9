#pragma once
// Connects a control's change list to a widget's handler. The list outlives nothing it
// does not own: the widget is held by a weak reference, so a destroyed widget is skipped
// rather than called.
#include <type_traits>
#include <variant>

#include "Engine/Core/Ref.h"
#include "Engine/Core/EventList.h"

template <class Widget, class Arg>
void ListenWith(eng::EventList& changes, Widget& widget, void (Widget::*handler)(Arg)) {
  static_assert(std::is_same_v<Arg, bool> || std::is_same_v<Arg, float>);
  // Toggles raise a bool, sliders a number (kept as a double).
  using Raised = std::conditional_t<std::is_same_v<Arg, bool>, bool, double>;
  eng::Ref<Widget> self(&widget);
  changes.AddListener([self, handler](const eng::Value& value) {
    const Raised* raised = std::get_if<Raised>(&value);
    if (Widget* live = self.get(); live && raised) (live->*handler)(static_cast<Arg>(*raised));
  });
}
