/*
 * Gives Python an asynchronous iterator over the pages of a core stream. A detached feeder thread
 * owns the core stream and sends its results into a bounded channel; __anext__ on an open stream
 * registers a waiter there and returns a future of the running loop at once. When the channel
 * serves the waiter, a runtime job turns the page into a Python object and completes the future.
 * The done flag ends later calls, the cancel flag is shared with the feeder, and dropping the last
 * receiver handle makes further sends fail.
 */
#include "stream/async_page_stream.h"

#include <cxxabi.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "api/extract_options.h"
#include "api/high_level.h"
#include "api/page_stream.h"
#include "api/stream.h"
#include "convert/py_text.h"
#include "document/core_document.h"
#include "document/pdf_input.h"
#include "layout/item_objects.h"
#include "layout/py_lt_item.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/exit_gate.h"
#include "lib/instance_value.h"
#include "lib/module_function.h"
#include "lib/use_counter.h"
#include "params/py_laparams.h"
#include "stream/async_bridge.h"
#include "stream/async_channel.h"
#include "stream/async_runtime.h"
#include "stream/checked_stream.h"
#include "stream/feeder.h"
#include "table/call_options.h"

namespace py = pybind11;

namespace vostrel::py_bind::stream {

namespace {

constexpr const char* kPagesFailed = "Failed to extract pages: ";
// Results the asynchronous channel holds before the feeder blocks.
constexpr size_t kAsyncChannelCapacity = 50;

using PageResult = Result<LTPage>;
using PageChannel = AsyncChannel<PageResult>;
using PageReceiver = Receiver<PageResult>;
using Flag = std::shared_ptr<std::atomic<bool>>;

struct PyAsyncPageStream {
  // Shared with each waiter, so the channel stays open while a receive is pending even if the
  // Python object is gone.
  std::shared_ptr<PageReceiver> rx;
  Flag done;
  Flag cancel;
  UseCounter use;
};

// One pending __anext__: served by the channel, then finished on the runtime.
class PageWaiter final : public PageChannel::Waiter, public std::enable_shared_from_this<PageWaiter> {
 public:
  PageWaiter(AsyncRuntime& runtime, std::shared_ptr<PageReceiver> rx, Flag done, Flag cancel, LoopFuture lf)
      : runtime_(runtime),
        rx_(std::move(rx)),
        done_(std::move(done)),
        cancel_(std::move(cancel)),
        pending_(std::make_shared<PendingFuture>(std::move(lf))) {}

  // Runs on the sending thread, or inside __anext__ when a result was queued already, so it only
  // posts the work. `self` keeps the waiter alive after the channel lets go of it, and the shared
  // holder lets the job be copied without copying the page.
  void deliver(std::optional<PageResult> item) override {
    auto self = shared_from_this();
    auto held = std::make_shared<std::optional<PageResult>>(std::move(item));
    runtime_.post([self, held] { self->finish(std::move(*held)); });
  }

  // The awaitable was cancelled: give up the place in line, if still waiting.
  void abandon() { rx_->channel().abandon(this); }

 private:
  // The flags change before the future completes, so code resumed by this outcome already sees a
  // finished stream. An error also sets cancel, as the feeder may still have pages to come.
  void finish(std::optional<PageResult> item) {
    if (!item) {
      done_->store(true, std::memory_order_relaxed);
    } else if (!item->ok()) {
      done_->store(true, std::memory_order_relaxed);
      cancel_->store(true, std::memory_order_relaxed);
    }
    complete_on_runtime(runtime_, pending_, [&item](bool& is_error) -> py::object {
      if (!item) return new_exception(PyExc_StopAsyncIteration, "");
      if (!item->ok()) return new_exception(PyExc_ValueError, kPagesFailed + item->error().to_string());
      is_error = false;
      return layout::page_to_object(layout::ltpage_to_py(std::move(*item).value()));
    });
    rx_.reset();
  }

  AsyncRuntime& runtime_;
  std::shared_ptr<PageReceiver> rx_;
  Flag done_;
  Flag cancel_;
  std::shared_ptr<PendingFuture> pending_;
};

// The Python object over a started core stream: the channel, the flags and
// the feeder thread that owns the core stream from now on.
py::object start_bridge(PageStream core_stream) {
  auto channel = std::make_shared<PageChannel>(kAsyncChannelCapacity);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread([source = CheckedStream<PageStream>(std::move(core_stream)), cancel, channel]() mutable {
      feed(source, *cancel, *channel);
    }).detach();
  } catch (const std::system_error&) {
    // The core stream went with the thread's state, which cancels its workers.
    raise_spawn_failure();
  }
  // The feeder is already running and may have sent results; they queue, up to 50, until someone
  // receives. If a step from here on throws, destroying the receiver handle closes the channel and
  // the feeder's next send fails.
  PyAsyncPageStream s;
  s.rx = std::make_shared<PageReceiver>(std::move(channel));
  s.done = std::make_shared<std::atomic<bool>>(false);
  s.cancel = std::move(cancel);
  return py::cast(std::move(s));
}

py::object anext(py::handle self) {
  PyAsyncPageStream& s = initialized_value<PyAsyncPageStream>(self);
  SharedUse use(s.use);
  // Comes first, so that a call outside a running loop raises before anything is taken from the
  // channel.
  LoopFuture lf = new_loop_future();
  AsyncRuntime& runtime = AsyncRuntime::instance();
  py::object future = lf.future;
  if (s.done->load(std::memory_order_relaxed)) {
    future.attr("set_exception")(new_exception(PyExc_StopAsyncIteration, ""));
    return future;
  }
  auto waiter = std::make_shared<PageWaiter>(runtime, s.rx, s.done, s.cancel, std::move(lf));
  // Weak, since the waiter holds the future and the future holds the callback: a strong pointer
  // would close a cycle.
  std::weak_ptr<PageWaiter> weak = waiter;
  future.attr("add_done_callback")(py::cpp_function([weak](py::handle f) {
    // The callback runs for normal completion too; only a cancelled call gives up its place, so
    // that the next page goes to the next waiter.
    if (!f.attr("cancelled")().cast<bool>()) return;
    if (std::shared_ptr<PageWaiter> w = weak.lock()) w->abandon();
  }));
  // Comes last, since it may deliver at once on this thread; a failure above leaves no waiter in
  // line to swallow a page.
  s.rx->channel().receive(std::move(waiter));
  return future;
}

// Does not wait for the feeder: the returned future is already complete. Pages still queued are
// not handed out afterwards, because __anext__ checks done before the channel; calls already
// waiting stay in line.
py::object aclose(py::handle self) {
  PyAsyncPageStream& s = initialized_value<PyAsyncPageStream>(self);
  SharedUse use(s.use);
  LoopFuture lf = new_loop_future();
  AsyncRuntime::instance();
  s.cancel->store(true, std::memory_order_relaxed);
  s.done->store(true, std::memory_order_relaxed);
  lf.future.attr("set_result")(py::none());
  return lf.future;
}

py::object async_runtime_poc() {
  LoopFuture lf = new_loop_future();
  AsyncRuntime& runtime = AsyncRuntime::instance();
  py::object future = lf.future;
  auto pending = std::make_shared<PendingFuture>(std::move(lf));
  runtime.post([&runtime, pending] {
    complete_on_runtime(runtime, pending, [](bool& is_error) -> py::object {
      is_error = false;
      return py::int_(42);
    });
  });
  return future;
}

py::object extract_pages_async(py::object data, py::object password, py::object page_numbers, py::object maxpages,
                               py::object caching, py::object laparams) {
  // Converted first, so a bad option raises before the data is looked at.
  ExtractOptions options =
      table::core_options(table::convert_options(password, page_numbers, maxpages, caching, laparams));
  // Declared outside the block, so that the input and the cancel scope are gone before the feeder
  // starts.
  std::optional<Result<PageStream>> r;
  {
    PdfInput input = document::pdf_input_from_py(data);
    const ByteView bytes = input.is_shared() ? std::get<SharedBytes>(input.bytes).span()
                                             : ByteView(std::get<Bytes>(input.bytes));
    // The stream's workers stop at interpreter exit too.
    const std::shared_ptr<const CancelToken> parent = ExitGate::work_parent();
    CancelScope scope(parent.get());
    r.emplace(high_level::extract_pages_stream(bytes, std::move(options)));
  }
  // A failure to start the stream is raised by the call itself; one met on a later page reaches
  // the awaiting code through PageWaiter, with the same prefix.
  if (!r->ok()) raise_value_error(kPagesFailed, r->error());
  return start_bridge(std::move(*r).value());
}

py::object extract_pages_async_from_document(py::object doc_arg, py::object page_numbers, py::object maxpages,
                                             py::object caching, py::object laparams) {
  PDFDocument::Ptr doc = document::core_document_arg(doc_arg, "doc");
  // This entry point takes no password, so absent() fills its place in the shared conversion.
  ExtractOptions options =
      table::core_options(table::convert_options(absent(), page_numbers, maxpages, caching, laparams));
  // Declared before the scope, which is given only the raw pointer and so has to end first.
  const std::shared_ptr<const CancelToken> parent = ExitGate::work_parent();
  CancelScope scope(parent.get());
  Result<PageStream> r = ::vostrel::stream::extract_pages_stream_from_doc(std::move(doc), std::move(options));
  if (!r.ok()) raise_value_error(kPagesFailed, r.error());
  return start_bridge(std::move(r).value());
}

}  // namespace

void register_async_page_stream(py::module_& m) {
  {
    py::class_<PyAsyncPageStream> cls(m, "AsyncPageStream", "");
    // Returns the object itself, so two loops over one stream divide its pages between them.
    cls.def("__aiter__", [](py::handle self) {
      initialized_value<PyAsyncPageStream>(self);
      return py::reinterpret_borrow<py::object>(self);
    });
    cls.def("__anext__", &anext);
    cls.def("aclose", &aclose);
    // Reachable only as a result: no module attribute keeps the type, so
    // this reference does, for the life of the process.
    cls.inc_ref();
  }
  py::delattr(m, "AsyncPageStream");

  def_function(m, "async_runtime_poc", &async_runtime_poc, "async_runtime_poc()",
               "Sanity check of the asynchronous runtime bridge: an awaitable that gives 42.");
  // The defaults passed are absent(), not the values in the signature text, which lets the
  // conversion tell an omitted argument from an explicit None.
  def_function(m, "extract_pages_async", &extract_pages_async,
               "extract_pages_async(data, password=\"\", page_numbers=None, maxpages=0, caching=True, "
               "laparams=None)",
               "Extract pages asynchronously from PDF bytes.", py::arg("data"), py::arg("password") = absent(),
               py::arg("page_numbers") = absent(), py::arg("maxpages") = absent(), py::arg("caching") = absent(),
               py::arg("laparams") = absent());
  def_function(m, "extract_pages_async_from_document", &extract_pages_async_from_document,
               "extract_pages_async_from_document(doc, page_numbers=None, maxpages=0, caching=True, "
               "laparams=None)",
               "Extract pages asynchronously from an existing PDFDocument.", py::arg("doc"),
               py::arg("page_numbers") = absent(), py::arg("maxpages") = absent(), py::arg("caching") = absent(),
               py::arg("laparams") = absent());
}

}  // namespace vostrel::py_bind::stream
