#pragma once

// Freeing a large score document costs about as much as building it (one
// free per object, array and string, a tenth of a second for a long score).
// Where the interface thread lets go of one (a score replaced by another, the
// read-back copy of a finished save, a compiled score that held its own copy),
// it hands the value to dropInBackground, and a worker thread of Qt's global
// pool frees it. The value must not be shared with anything that still uses
// it: a shared_ptr is freed there only if this was its last owner.

#include <memory>
#include <type_traits>
#include <utility>

#include <QThreadPool>

namespace zoza {

// Takes the value over (pass it with std::move) and frees it on a worker thread.
template <class T>
    requires(!std::is_lvalue_reference_v<T>)
void dropInBackground(T&& value)
{
    auto doomed = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    QThreadPool::globalInstance()->start([doomed = std::move(doomed)]() mutable { doomed.reset(); });
}

} // namespace zoza
