// Stands in for the WebView2 runtime. Each view is one connection to relay.mjs, which shows the
// page in Chromium. It is as strict as the real one: completions come later through the message
// loop, calls from another thread fail, and a closed view refuses.

// First, because it decides how the SDK's headers declare their interfaces.
#include "tests/standins/com_object.hpp"
//
#include <WebView2.h>

#include <functional>
#include <map>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/line_buffer.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/socket.hpp"
#include "os/system.hpp"
#include "os/window.hpp"
#include "surface.hpp"

namespace velka::rig {
namespace {

const os::SocketAddress RELAY{"127.0.0.1", 3160};
constexpr UINT TASK_MESSAGE = WM_APP;  // lparam: a new Task
// Returned by a closed view, and by View::send when the socket takes no more.
const HRESULT CLOSED = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

using Task = std::function<void()>;

// One of the client's callback objects; each has Invoke after the methods of IUnknown.
class Handler {
public:
    // An empty Handler ignores its call. View::receive relies on this for an event without a
    // subscriber: handlers[event] then makes an empty one.
    Handler() = default;
    explicit Handler(IUnknown* object)
        : object_(object, [](IUnknown* o) { o->lpVtbl->Release(o); }) {
        // Copies of a Handler share this one reference; the deleter gives it back when the last
        // copy goes. The client may therefore release its own reference as soon as its call
        // returns.
        object->lpVtbl->AddRef(object);
    }

    // Slot 3 of the method table follows QueryInterface, AddRef and Release. Nothing checks the
    // cast, so the argument types must fit the callback's real signature, as HRESULT and a wide
    // string do in done(S_OK, L"1").
    template <typename First, typename Second>
    void operator()(First first, Second second) const {
        using Invoke = HRESULT (*)(IUnknown*, First, Second);
        // The client may close the view inside its callback, which clears View::handlers. Without
        // this copy that could release the callback object while its Invoke still runs.
        const auto keep_alive = object_;
        if (keep_alive)
            reinterpret_cast<const Invoke*>(keep_alive->lpVtbl)[3](keep_alive.get(), first, second);
    }

private:
    std::shared_ptr<IUnknown> object_;
};

// Calls `use` with a new object, and releases it.
template <typename State>
void with_object(const Interface<State>& kind, State state, auto use) {
    void* object = nullptr;
    kind.create(std::move(state), &object);
    use(object);
    // Drops only the reference made here, so a client that keeps the object must add its own
    // during the callback.
    static_cast<IUnknown*>(object)->lpVtbl->Release(static_cast<IUnknown*>(object));
}

// The first call must come from the client's thread, which then runs all tasks.
void run_later(Task task) {
    // Made once, by the first caller. Windows hands a window's posted messages to the thread that
    // created it, which is how tasks from the relay's reader thread reach the client's thread.
    static HWND mailbox = [] {
        const auto run = [](HWND, UINT message, WPARAM, LPARAM lparam) {
            // Takes back ownership of the Task that was released into lparam, and deletes it after
            // the run, even if it throws.
            if (message == TASK_MESSAGE)
                (*std::unique_ptr<Task>(reinterpret_cast<Task*>(lparam)))();
            return std::nullopt;
        };
        return (new os::Window(os::Window::create(
                                   {.class_name = "StandinMailbox", .parent = HWND_MESSAGE}, run)
                                   .value()))
            ->handle();
    }();
    PostMessageW(mailbox, TASK_MESSAGE, 0, reinterpret_cast<LPARAM>(new Task(std::move(task))));
}

// The client frees the text with CoTaskMemFree, hence the allocator. The extra character is for
// the terminator: "ab" takes three wchar_t. The JSON value must be a string, or get throws.
HRESULT give_text(const Json& text, LPWSTR* out) {
    const auto wide = to_wide(text.get<std::string>());
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    std::ranges::copy(wide, *out).out[0] = L'\0';
    return S_OK;
}

// --- Events. Each is the relay's question, into which the client's handler writes the answer.

using Event = Object<Json*>;

// Serves the request, message and navigation events alike, so the relay's question must carry
// "url" wherever the client asks for it.
HRESULT get_url(Event* self, LPWSTR* out) {
    return give_text(self->state->at("url"), out);
}

// Has no methods of its own, only the status, headers and body that it carries from
// CreateWebResourceResponse to put_Response.
const Interface<Json> RESPONSE(IID_ICoreWebView2WebResourceResponse, {});

const Interface<Json*> REQUEST(IID_ICoreWebView2WebResourceRequest,
                               {{SLOT_OF(ICoreWebView2WebResourceRequest, get_Uri), get_url}});

const Interface<Json*> REQUEST_EVENT(
    IID_ICoreWebView2WebResourceRequestedEventArgs,
    {
        {SLOT_OF(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
         [](Event* self, void** out) { return REQUEST.create(self->state, out); }},
        {SLOT_OF(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
         [](Event* self, Object<Json>* response) {
             // Merges the response's keys into the question: one with "event" and "url" goes back
             // with "status", "headers" and "body" as well.
             return self->state->update(response->state), S_OK;
         }},
    });

const Interface<Json*> MESSAGE_EVENT(
    IID_ICoreWebView2WebMessageReceivedEventArgs,
    {
        {SLOT_OF(ICoreWebView2WebMessageReceivedEventArgs, get_Source), get_url},
        {SLOT_OF(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString),
         [](Event* self, LPWSTR* out) {
             const Json& text = member(*self->state, "text");
             return text.is_string() ? give_text(text, out) : E_INVALIDARG;
         }},
    });

const Interface<Json*> NAVIGATION_EVENT(
    IID_ICoreWebView2NavigationStartingEventArgs,
    {
        {SLOT_OF(ICoreWebView2NavigationStartingEventArgs, get_Uri), get_url},
        {SLOT_OF(ICoreWebView2NavigationStartingEventArgs, put_Cancel),
         [](Event* self, BOOL cancel) {
             // If the client never calls this, "refused" is not added to the answer. A handled new
             // window is reported under the same key.
             return (*self->state)["refused"] = cancel != FALSE, S_OK;
         }},
    });

const Interface<Json*> NEW_WINDOW_EVENT(
    IID_ICoreWebView2NewWindowRequestedEventArgs,
    {
        {SLOT_OF(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
         [](Event* self, BOOL handled) {
             return (*self->state)["refused"] = handled != FALSE, S_OK;
         }},
    });

// The keys must match both the relay's "event" values and the names given to View::subscribe;
// View::receive throws on any other name except "frame", which it handles before the lookup.
const std::map<std::string, const Interface<Json*>*> EVENTS = {{"request", &REQUEST_EVENT},
                                                               {"message", &MESSAGE_EVENT},
                                                               {"navigation", &NAVIGATION_EVENT},
                                                               {"new_window", &NEW_WINDOW_EVENT}};

// --- A view, behind both its controller and its ICoreWebView2

struct View {
    // Used from two threads: read_relay receives on its own, while the client's thread sends.
    os::Socket socket;
    // The view is built inside a task, so this is the thread of the mailbox.
    DWORD thread = GetCurrentThreadId();
    bool closed = false;
    os::Window surface;
    // The latest picture in base64, kept because Windows may ask for a repaint at any time.
    std::string frame;
    std::map<std::string, Handler> handlers;

    // The thread is compared first, so `closed` is read here only on the view's own thread and
    // needs no lock.
    [[nodiscard]] HRESULT usable() const {
        if (GetCurrentThreadId() != thread) return RPC_E_WRONG_THREAD;
        return closed ? CLOSED : S_OK;
    }

    // One message is one line of JSON, such as {"op":"close","value":null}; the line break ends
    // it. A failed write gives CLOSED too, though `closed` itself stays false.
    HRESULT send(const char* operation, const Json& value = {}) const {
        if (const HRESULT refusal = usable(); FAILED(refusal)) return refusal;
        return socket.send(compact_json({{"op", operation}, {"value", value}}) + '\n') ? S_OK
                                                                                       : CLOSED;
    }

    // Keeps one handler for an event: a later one replaces the earlier. A refused call leaves the
    // map as it was.
    HRESULT subscribe(const char* event, IUnknown* handler) {
        if (SUCCEEDED(usable())) handlers[event] = Handler(handler);
        return usable();
    }

    void receive(Json question) {
        // Questions already queued when the client calls Close still arrive here, and are dropped.
        if (closed) return;
        const std::string event = question.at("event");
        if (event == "frame") {
            frame = question.at("image");
            InvalidateRect(surface.handle(), nullptr, FALSE);
            return;
        }
        // The event object holds a bare pointer to this local question, so it is valid only during
        // the callback, and what the client sets lands directly in the answer. The sender argument
        // is null.
        with_object(*EVENTS.at(event), &question,
                    [&](void* arguments) { handlers[event](nullptr, arguments); });
        // Sent even if nobody subscribed, with the question unchanged. If the handler closed the
        // view, send refuses and no answer goes out.
        send("answer", question);
    }

    std::optional<LRESULT> on_message(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) const {
        if (message == WM_PAINT) return paint_frame(window, frame), 0;
        if (const auto input = input_of(window, message, wparam, lparam)) send("input", *input);
        return std::nullopt;
    }
};

using ViewObject = Object<std::shared_ptr<View>>;

// Shares its View with the controller, so a Close there makes the methods here refuse. The
// functions leave out trailing parameters that they do not use; ExecuteScript, for one, never
// calls its completion handler.
const Interface<std::shared_ptr<View>> WEB_VIEW(
    IID_ICoreWebView2,
    {
        {SLOT_OF(ICoreWebView2, Navigate),
         [](ViewObject* self, LPCWSTR url) { return self->state->send("navigate", to_utf8(url)); }},
        {SLOT_OF(ICoreWebView2, AddScriptToExecuteOnDocumentCreated),
         [](ViewObject* self, LPCWSTR script, IUnknown* completed) {
             // Queued, so the client sees the completion only after this call has returned. The
             // script's id is "1" each time.
             run_later([done = Handler(completed)] { done(S_OK, L"1"); });
             return self->state->send("add_script", to_utf8(script));
         }},
        {SLOT_OF(ICoreWebView2, ExecuteScript),
         [](ViewObject* self, LPCWSTR script) {
             return self->state->send("execute", to_utf8(script));
         }},
        {SLOT_OF(ICoreWebView2, PostWebMessageAsJson),
         [](ViewObject* self, LPCWSTR json) {
             // Parsed only to reject malformed JSON. What travels is the text itself, as a JSON
             // string, not the parsed value.
             return parse_json(to_utf8(json)) ? self->state->send("post", to_utf8(json))
                                              : E_INVALIDARG;
         }},
        {SLOT_OF(ICoreWebView2, AddWebResourceRequestedFilter),
         [](ViewObject* self, LPCWSTR pattern) {
             return self->state->send("filter", to_utf8(pattern));
         }},
        {SLOT_OF(ICoreWebView2, add_WebResourceRequested),
         [](ViewObject* self, IUnknown* handler) {
             return self->state->subscribe("request", handler);
         }},
        {SLOT_OF(ICoreWebView2, add_WebMessageReceived),
         [](ViewObject* self, IUnknown* handler) {
             return self->state->subscribe("message", handler);
         }},
        {SLOT_OF(ICoreWebView2, add_NavigationStarting),
         [](ViewObject* self, IUnknown* handler) {
             return self->state->subscribe("navigation", handler);
         }},
        {SLOT_OF(ICoreWebView2, add_NewWindowRequested),
         [](ViewObject* self, IUnknown* handler) {
             return self->state->subscribe("new_window", handler);
         }},
    });

const Interface<std::shared_ptr<View>> CONTROLLER(
    IID_ICoreWebView2Controller,
    {
        {SLOT_OF(ICoreWebView2Controller, get_CoreWebView2),
         [](ViewObject* self, void** out) {
             return self->state->closed ? CLOSED : WEB_VIEW.create(self->state, out);
         }},
        {SLOT_OF(ICoreWebView2Controller, put_Bounds),
         [](ViewObject* self, RECT bounds) {
             // Bounds are edges, not sizes: left 10 and right 810 give a width of 800. The relay
             // learns only the size, as the position matters to the local window alone.
             const int width = bounds.right - bounds.left;
             const int height = bounds.bottom - bounds.top;
             MoveWindow(self->state->surface.handle(), bounds.left, bounds.top, width, height,
                        TRUE);
             return self->state->send("resize", {{"width", width}, {"height", height}});
         }},
        {SLOT_OF(ICoreWebView2Controller, put_IsVisible),
         [](ViewObject* self, BOOL visible) {
             // SW_SHOWNA shows the window without activating it.
             ShowWindow(self->state->surface.handle(), visible != FALSE ? SW_SHOWNA : SW_HIDE);
             return self->state->usable();
         }},
        {SLOT_OF(ICoreWebView2Controller, MoveFocus),
         [](ViewObject* self) {
             return SetFocus(self->state->surface.handle()), self->state->usable();
         }},
        {SLOT_OF(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
         [](ViewObject* self) { return self->state->usable(); }},
        {SLOT_OF(ICoreWebView2Controller, Close),
         [](ViewObject* self) {
             // Must precede `closed`, or send would refuse and the relay would never hear of it. A
             // second Close returns CLOSED.
             const HRESULT result = self->state->send("close");
             self->state->closed = true;
             // Lets go of the client's callbacks, which may themselves hold this view's objects
             // and so keep everything alive in a circle.
             self->state->handlers.clear();
             self->state->surface = {};
             return result;
         }},
    });

// Runs on a thread of its own and touches only the socket; all else goes through run_later. Ends
// when receive fails or returns no bytes. Its shared pointer keeps the View alive until then, even
// after Close.
void read_relay(const std::shared_ptr<View>& view) {
    LineBuffer lines;
    for (auto bytes = view->socket.receive(); bytes && !bytes->empty();
         bytes = view->socket.receive()) {
        lines.append(*bytes);
        // One receive may bring several lines or part of one, so whole lines are taken until none
        // is left.
        while (const auto line = lines.take_line()) {
            run_later([view, line] { view->receive(parse_json(*line).value()); });
        }
    }
}

void create_controller(HWND parent, const Handler& done) {
    // CreateCoreWebView2Controller has already returned S_OK, so failures from here on can only be
    // told through `done`. The parent may also have been destroyed since the request.
    if (!IsWindow(parent)) return done(E_ABORT, nullptr);
    auto socket = os::Socket::connect(RELAY, 5s);
    if (!socket) return done(E_FAIL, nullptr);

    const auto view = std::make_shared<View>(std::move(*socket));
    // The bare pointer suffices because the View owns the window; a shared pointer here would make
    // the View own itself.
    view->surface =
        // The runtime's own window answers as the default procedure does.
        os::Window::create({.class_name = "StandinWebView",
                            .style = WS_CHILD,
                            .parent = parent,
                            .system_loops = true},
                           std::bind_front(&View::on_message, view.get()))
            .value();
    // Started once the surface exists, since a frame invalidates it. Questions wait in the mailbox
    // until this task ends, so the client can subscribe within `done` first, unless it runs a
    // message loop there.
    std::ignore = start_detached("relay", [view] { read_relay(view); });
    with_object(CONTROLLER, view, [&](void* controller) { done(S_OK, controller); });
}

// A null stream gives an empty string. A body of 5000 bytes comes as 4096, then 904, and the read
// of 0 ends the loop.
std::string read_stream(IStream* stream) {
    std::string bytes;
    std::array<char, 4096> block;
    for (ULONG count = 0;
         stream != nullptr &&
         SUCCEEDED(stream->lpVtbl->Read(stream, block.data(), block.size(), &count)) &&
         count != 0;) {
        bytes.append(block.data(), count);
    }
    return bytes;
}

// The runtime's setting from the environment where it is set, else the caller's.
fs::path overridden(std::string_view variable, PCWSTR asked) {
    if (const auto value = os::environment_variable(variable)) return to_path(*value);
    // A path cannot be built from a null pointer, so null becomes an empty path, which the caller
    // tests for.
    return asked == nullptr ? fs::path() : fs::path(asked);
}

// Its state is the thread that it belongs to.
const Interface<DWORD> ENVIRONMENT(
    IID_ICoreWebView2Environment,
    {
        {SLOT_OF(ICoreWebView2Environment, CreateCoreWebView2Controller),
         [](Object<DWORD>* self, HWND parent, IUnknown* completed) {
             if (GetCurrentThreadId() != self->state) return RPC_E_WRONG_THREAD;
             run_later([parent, done = Handler(completed)] { create_controller(parent, done); });
             return S_OK;
         }},
        {SLOT_OF(ICoreWebView2Environment, CreateWebResourceResponse),
         [](Object<DWORD>*, IStream* body, int status, LPCWSTR /*reason*/, LPCWSTR headers,
            void** out) {
             // As the runtime may, short of memory for what it is to send.
             if (body != nullptr &&
                 GetEnvironmentVariableW(L"VELKA_STANDIN_REFUSE_BODIES", nullptr, 0) != 0) {
                 return E_OUTOFMEMORY;
             }
             // The body is read to its end now, so the client need not keep the stream.
             return RESPONSE.create(
                 {{"status", status}, {"headers", to_utf8(headers)}, {"body", read_stream(body)}},
                 out);
         }},
    });

}  // namespace
}  // namespace velka::rig

STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* /*options*/,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) {
    using namespace velka;
    using namespace velka::rig;
    // Completions arrive as window messages on this thread, which a multithreaded apartment is not
    // expected to pump.
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&apartment, &qualifier))) return CO_E_NOTINITIALIZED;
    if (apartment == APTTYPE_MTA) return RPC_E_CHANGED_MODE;
    // As the runtime does, the environment overrides what the caller asks for.
    const auto browser = overridden("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", browser_folder);
    const auto data = overridden("WEBVIEW2_USER_DATA_FOLDER", data_folder);
    // By default the data would go beside the program, where it may not be allowed to write.
    if (data.empty()) return E_ACCESSDENIED;
    // A browser folder of the caller's choice brings its own code into the caller.
    if (!browser.empty() &&
        LoadLibraryW((browser / L"EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str()) ==
            nullptr) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (!create_folders(data / L"EBWebView")) return E_ACCESSDENIED;

    // The first run_later of all, since every other object is reached through this environment; it
    // ties the mailbox to this caller's thread. The refusals above return directly and never call
    // `completed`.
    run_later([done = Handler(reinterpret_cast<IUnknown*>(completed))] {
        with_object(ENVIRONMENT, GetCurrentThreadId(),
                    [&](void* environment) { done(S_OK, environment); });
    });
    return S_OK;
}
