// A Python value built on first use and then kept: the converted attributes,
// annotations and resources of a page.
//
// The cell's lock is held from the check for a stored value until the built
// value is stored, so two threads asking at once build it once. Building
// runs Python code, during which the interpreter may switch threads; a
// thread that finds the lock taken therefore waits for it with the
// interpreter lock released and takes the interpreter lock back once it holds
// the cell's. The stored value itself is only read or written with the
// interpreter lock held, so the cycle collector reads it without the cell's
// lock.
//
// A build that fails with a Python error stores nothing and gives the
// fallback (the next use builds again). A build left by any other exception
// breaks the cell: from then on every use gives the fallback, nothing stored.
// A use from inside the cell's own build (Python code run by the build asks
// for the same value on the same thread) gives the fallback instead of
// waiting for itself.
#pragma once

#include <pybind11/pybind11.h>

#include "lib/exit_gate.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace vostrel::py_bind {

class LazyPyValue {
 public:
  LazyPyValue() = default;
  LazyPyValue(const LazyPyValue&) = delete;
  LazyPyValue& operator=(const LazyPyValue&) = delete;

  // `build()` returns the value to store (or throws error_already_set);
  // `fallback()` makes the value returned when nothing is stored.
  template <class Build, class Fallback>
  pybind11::object get(Build&& build, Fallback&& fallback) {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      if (holder_.load() == std::this_thread::get_id()) return fallback();
      // Waits without the interpreter lock; at exit a refused thread parks
      // with the mutex given back, so nobody waits for it forever.
      PyThreadState* saved = PyEval_SaveThread();
      lock.lock();
      if (!ExitGate::enter()) {
        lock.unlock();
        ExitGate::park();
      }
      PyEval_RestoreThread(saved);
      ExitGate::leave();
    }
    Holding holding(holder_);
    if (broken_.load()) return fallback();
    if (value_) return value_;
    try {
      pybind11::object built = build();
      value_ = built;
      return built;
    } catch (pybind11::error_already_set&) {
      // Discarded: the error belongs to this attempt only.
    } catch (pybind11::builtin_exception&) {
      // The same, raised from C++ (TypeError, ValueError...).
    } catch (...) {
      broken_.store(true);
      throw;
    }
    return fallback();
  }

  bool is_broken() const { return broken_.load(); }

  // The stored value or null, for the cycle collector.
  PyObject* peek() const { return value_.ptr(); }
  // Drops the stored value; the reference goes after the cell no longer
  // holds it, so a finalizer it runs sees an empty cell.
  void clear() { pybind11::object old = std::move(value_); }

 private:
  // Marks the thread that holds the cell's lock, for the re-entry test.
  class Holding {
   public:
    explicit Holding(std::atomic<std::thread::id>& holder) : holder_(holder) {
      holder_.store(std::this_thread::get_id());
    }
    ~Holding() { holder_.store(std::thread::id()); }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

   private:
    std::atomic<std::thread::id>& holder_;
  };

  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  std::atomic<std::thread::id> holder_{};
  pybind11::object value_;
};

}  // namespace vostrel::py_bind
