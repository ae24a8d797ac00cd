#include "document/decoded_stream_cache.h"

namespace vostrel {

Result<DecodedStreamCache::Data> DecodedStreamCache::get_or_decode(uint64_t key, const Decode& decode,
                                                                   Keep policy) {
  std::shared_ptr<Pending> mine;
  bool keep_it = policy == Keep::Always;
  {
    std::unique_lock lock(mu_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      order_.splice(order_.end(), order_, it->second);
      return it->second->second;
    }
    if (auto it = pending_.find(key); it != pending_.end()) {
      std::shared_ptr<Pending> theirs = it->second;
      theirs->done_cv.wait(lock, [&] { return theirs->done; });
      if (theirs->result) {
        // Asked for twice: worth keeping whatever the policy.
        if (theirs->result->ok() && entries_.find(key) == entries_.end()) keep(key, theirs->result->value());
        return *theirs->result;
      }
      // The other decoding threw; decode here instead.
    }
    if (!keep_it) {
      if (seen_once_.count(key) != 0) {
        keep_it = true;
        seen_once_.erase(key);
      } else {
        // Bounded: past the limit the oldest sightings are forgotten at once.
        if (seen_once_.size() >= kMaxSeenOnce) seen_once_.clear();
        seen_once_.insert(key);
      }
    }
    mine = std::make_shared<Pending>();
    pending_[key] = mine;
  }

  // Whatever happens, the waiters are released.
  auto finish = [&](std::optional<Result<Data>> result) {
    std::lock_guard lock(mu_);
    if (keep_it && result && result->ok()) keep(key, result->value());
    mine->result = std::move(result);
    mine->done = true;
    pending_.erase(key);
    mine->done_cv.notify_all();
  };
  Result<Data> result = PdfError::not_initialized();
  try {
    Result<Bytes> bytes = decode();
    if (bytes.ok())
      result = Data(std::make_shared<const Bytes>(std::move(bytes).value()));
    else
      result = std::move(bytes).error();
  } catch (...) {
    finish(std::nullopt);
    throw;
  }
  finish(result);
  return result;
}

namespace {

// What an entry counts for: its bytes, and at least the bookkeeping, so that
// many empty streams are bounded too.
constexpr size_t kEntryOverhead = 64;
size_t weight(const Bytes& data) { return data.size() + kEntryOverhead; }

}  // namespace

void DecodedStreamCache::keep(uint64_t key, const Data& data) {
  if (weight(*data) > capacity_) return;
  if (auto it = entries_.find(key); it != entries_.end()) {
    held_ -= weight(*it->second->second);
    order_.erase(it->second);
  }
  held_ += weight(*data);
  order_.emplace_back(key, data);
  entries_[key] = std::prev(order_.end());
  while (held_ > capacity_) {
    held_ -= weight(*order_.front().second);
    entries_.erase(order_.front().first);
    order_.pop_front();
  }
}

size_t DecodedStreamCache::held_bytes() const {
  std::lock_guard lock(mu_);
  return held_;
}

size_t DecodedStreamCache::size() const {
  std::lock_guard lock(mu_);
  return entries_.size();
}

}  // namespace vostrel
