#pragma once

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

namespace zol {

class Tdm;

// Runs a handler of a window (a button, a double click, a menu item). The program's code
// reports its failures as results, but an exception can still escape from below (memory
// exhausted, a library's error): it is caught here, where it arose, its own text is shown
// through the seam, and an archive transaction left open by the handler is rolled back, so
// that the archive stays as it was before the handler began. Returns false when the handler
// did not run to its end.
//
//     connect(bSalva, &QPushButton::clicked, this, guarded(m_dm, [this] { bSalvaClick(); }));
bool runGuarded(Tdm* dm, const std::function<void()>& handler);

// The handler may take the signal's arguments or none (a clicked(bool) to a handler without).
template <class Handler> auto guarded(Tdm& dm, Handler handler)
{
    return [&dm, handler = std::move(handler)](auto&&... args) mutable {
        runGuarded(&dm, [&] {
            if constexpr (std::is_invocable_v<Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

// The text shown for the exception being handled (call inside a catch block).
QString escapedErrorText();

// The last resort of the event loop, for an exception no handler caught (call inside a catch
// block): tells the user and ends the program through its normal end, which rolls back a
// transaction left open and closes the archive.
void endAfterEscapedError();

} // namespace zol
