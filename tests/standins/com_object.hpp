#pragma once

// COM objects that fill only the few slots they need of interfaces with dozens of methods.

#define CINTERFACE
#include <windows.h>
#include <initguid.h>

#include <ole2.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>

#define SLOT_OF(interface_name, method) (offsetof(interface_name##Vtbl, method) / sizeof(void*))

namespace velka::rig {

// A slot's number, and a function or plain lambda whose first parameter is the Object.
struct Method {
    Method(std::size_t number, auto body) : slot(number), code(reinterpret_cast<void*>(+body)) {}

    std::size_t slot;
    void* code;
};

template <typename State>
class Interface;

template <typename State>
struct Object {
    const Interface<State>* methods;
    State state;
    std::atomic<ULONG> references = 1;
};

template <typename State>
class Interface {
public:
    // `base` is the interface that this one extends, which the object serves too.
    Interface(const IID& iid, std::initializer_list<Method> methods, const IID& base = IID_IUnknown)
        : iid_(iid), base_(base) {
        slots_.fill(reinterpret_cast<void*>(+[] { return E_NOTIMPL; }));
        slots_[0] = reinterpret_cast<void*>(query_interface);
        slots_[1] = reinterpret_cast<void*>(add_reference);
        slots_[2] = reinterpret_cast<void*>(release);
        for (const Method& method : methods) slots_.at(method.slot) = method.code;
    }

    // Serves all that `like` does, and `more` besides.
    Interface(const Interface& like, std::initializer_list<Method> more)
        : slots_(like.slots_), iid_(like.iid_), base_(like.base_) {
        for (const Method& method : more) slots_.at(method.slot) = method.code;
    }

    HRESULT create(State state, void** out) const {
        *out = new Object<State>{this, std::move(state)};
        return S_OK;
    }

    // For a caller that names the interface it expects.
    HRESULT create_as(const IID& iid, State state, void** out) const {
        *out = nullptr;
        return serves(iid) ? create(std::move(state), out) : E_NOINTERFACE;
    }

private:
    [[nodiscard]] bool serves(const IID& iid) const {
        return iid == iid_ || iid == base_ || iid == IID_IUnknown;
    }

    static HRESULT query_interface(Object<State>* self, const IID& iid, void** out) {
        *out = self->methods->serves(iid) ? self : nullptr;
        if (*out == nullptr) return E_NOINTERFACE;
        add_reference(self);
        return S_OK;
    }

    static ULONG add_reference(Object<State>* self) { return ++self->references; }

    static ULONG release(Object<State>* self) {
        const ULONG left = --self->references;
        if (left == 0) delete self;
        return left;
    }

    std::array<void*, 100> slots_{};  // first, so that this object is its own vtable
    IID iid_;
    IID base_;
};

}  // namespace velka::rig
