// SPDX-License-Identifier: MIT
#include "control_accessible.h"

#include <oleacc.h>

#include <utility>

namespace {

// The system's accessible object for a control, with five of its answers replaced.
class ControlAccessible final : public IAccessible {
public:
    // Takes over the caller's reference to system without an AddRef; the destructor gives it back.
    ControlAccessible(IAccessible *system, std::function<AccessibleFacts()> facts)
        : system_(system), facts_(std::move(facts))
    {
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (!object) return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three. Other interfaces are refused, not passed to the system's object, whose own
        // pointer would bypass the replaced answers.
        if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
            *object = static_cast<IAccessible *>(this);
            // The pointer handed out carries a reference of its own, which the receiver must
            // release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the members are gone after delete this.
        const ULONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override { return system_->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override
    {
        return system_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR *names, UINT count, LCID locale, DISPID *ids) override
    {
        return system_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS *parameters,
                                     VARIANT *result, EXCEPINFO *exception, UINT *wrong) override
    {
        return system_->Invoke(member, id, locale, flags, parameters, result, exception, wrong);
    }

    // IAccessible: the window's facts for the control itself.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override
    {
        // facts_ is called anew for each question, so a client that keeps this object hears the
        // current name, not the one from when it was made. Questions about other children go to
        // the system unchanged.
        return Self(child) ? Text(facts_().Name, name) : system_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override
    {
        return Self(child) ? Text(facts_().Value, value) : system_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *description) override
    {
        return Self(child) ? Text(facts_().Description, description)
                           : system_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override
    {
        if (!Self(child)) return system_->get_accRole(child, role);
        // The out pointer is checked here because this branch writes to it without the system's
        // object being asked.
        if (!role) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = facts_().Role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override
    {
        // The system answers first, even for the control itself, so that its own flags stay in the
        // result.
        const HRESULT result = system_->get_accState(child, state);
        // Flags are only added: a State of 0 leaves the system's answer as it is, and a flag the
        // system set cannot be cleared from here. The type is tested because lVal holds flags only
        // in a VT_I4.
        if (Self(child) && SUCCEEDED(result) && state->vt == VT_I4) state->lVal |= facts_().State;
        return result;
    }

    // IAccessible: the system's answers.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override { return system_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override { return system_->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **object) override
    {
        return system_->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR *help) override { return system_->get_accHelp(child, help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT child, long *topic) override
    {
        return system_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR *shortcut) override
    {
        return system_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *child) override { return system_->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *children) override { return system_->get_accSelection(children); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override
    {
        return system_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return system_->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height, VARIANT child) override
    {
        return system_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT *end) override
    {
        return system_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT *child) override
    {
        return system_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return system_->accDoDefaultAction(child); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return system_->put_accName(child, name); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return system_->put_accValue(child, value);
    }

private:
    // Private, so that the object can live only on the heap and end only through Release.
    ~ControlAccessible() { system_->Release(); }

    // CHILDID_SELF means the control as a whole; another number or type of variant is left to the
    // system's object.
    static bool Self(const VARIANT &child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

    // An empty text is no text at all: S_FALSE and no string.
    static HRESULT Text(const std::wstring &text, BSTR *out)
    {
        if (!out) return E_INVALIDARG;
        *out = text.empty() ? nullptr : SysAllocStringLen(text.data(), UINT(text.size()));
        // Emptiness is tested first because *out is null in both other cases than success: an
        // empty text gives S_FALSE, a failed allocation E_OUTOFMEMORY. On S_OK the caller owns the
        // string and frees it.
        return text.empty() ? S_FALSE : *out ? S_OK : E_OUTOFMEMORY;
    }

    IAccessible *system_;
    // Whatever this function refers to must live as long as the object, which a client may hold
    // after AnswerGetObject has returned.
    std::function<AccessibleFacts()> facts_;
    // Starts at one for the creator, who must call Release once.
    LONG references_ = 1;
};

}  // namespace

// Wraps the system's object for the control and turns the wrapper into the message's result. A 0
// makes the calling window procedure pass the message on to the default handling.
LRESULT AnswerGetObject(HWND control, WPARAM wParam, LPARAM lParam, std::function<AccessibleFacts()> facts)
{
    // OBJID_CLIENT is negative and lParam may hold its 32 bits without sign extension on 64-bit
    // Windows, so only the low 32 bits are compared.
    if (LONG(lParam) != OBJID_CLIENT) return 0;
    IAccessible *system = nullptr;
    if (FAILED(CreateStdAccessibleObject(control, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void **>(&system))))
        return 0;
    // From here the wrapper owns system, so system is not released separately.
    auto *accessible = new ControlAccessible(system, std::move(facts));
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, accessible);
    // Drops only the creator's reference; LresultFromObject has taken what it needs to keep the
    // object for the client. Releasing before that call would delete the object too early.
    accessible->Release();
    return result;
}
