// Posting a message that hands an object to its receiver: the object is filed in the
// process's registry (posted_objects.h) and the message carries its ticket, never its
// address. The receiver calls vistrel::Posted().Take<T>(message, ticket).
#pragma once
#include <windows.h>

#include <memory>
#include <utility>

#include "posted_objects.h"

namespace vistrel {

// Posts message with the object's ticket in wParam. False when the post fails; the object is then freed.
template <class T>
bool PostObjectAsWParam(HWND to, UINT message, std::unique_ptr<T> object, LPARAM lParam = 0) {
    const PostedObjects::Ticket ticket = Posted().File(message, std::move(object));
    if (ticket && ::PostMessageW(to, message, WPARAM(ticket), lParam)) return true;
    Posted().Take<T>(message, ticket);
    return false;
}

// The same with the ticket in lParam.
template <class T>
bool PostObjectAsLParam(HWND to, UINT message, WPARAM wParam, std::unique_ptr<T> object) {
    const PostedObjects::Ticket ticket = Posted().File(message, std::move(object));
    if (ticket && ::PostMessageW(to, message, wParam, LPARAM(ticket))) return true;
    Posted().Take<T>(message, ticket);
    return false;
}

}  // namespace vistrel
