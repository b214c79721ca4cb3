#pragma once

// The client of the GeoNames place service: which populated places match a
// typed city (optionally within one country), and which IANA zone holds at
// a latitude and longitude. One instance serves the process; its two caches
// keep answers for an hour.

#include <chrono>
#include <cstdint>
#include <expected>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nimbrel_core/models/location_lookup.hpp"

namespace nimbrel_core::features::birth_data::services::geonames_service {

class [[nodiscard]] GeoNamesError {
public:
    enum class Kind : std::uint8_t { Network, ApiError, Parse, Auth, InvalidCoordinates, Timeout, RateLimit, Configuration };

    static GeoNamesError network(std::string e) { return {Kind::Network, std::move(e)}; }
    // A reply refused for its size: a network failure whose text says why.
    static GeoNamesError too_large(std::string e) {
        GeoNamesError error{Kind::Network, std::move(e)};
        error.too_large_ = true;
        return error;
    }
    static GeoNamesError api_error(std::uint16_t status) { return {Kind::ApiError, {}, status}; }
    static GeoNamesError parse(std::string e) { return {Kind::Parse, std::move(e)}; }
    static GeoNamesError auth(std::string m) { return {Kind::Auth, std::move(m)}; }
    static GeoNamesError invalid_coordinates(double lat, double lng) { return {Kind::InvalidCoordinates, {}, 0, lat, lng}; }
    static GeoNamesError timeout(std::uint64_t seconds) { return {Kind::Timeout, {}, 0, 0, 0, seconds}; }
    static GeoNamesError rate_limit(std::string m) { return {Kind::RateLimit, std::move(m)}; }
    static GeoNamesError configuration(std::string m) { return {Kind::Configuration, std::move(m)}; }

    Kind kind() const { return kind_; }
    std::uint16_t status() const { return status_; }
    bool too_large() const { return too_large_; }
    std::string to_string() const;

private:
    GeoNamesError(Kind kind, std::string text, std::uint16_t status = 0, double lat = 0, double lng = 0,
                  std::uint64_t seconds = 0)
        : kind_(kind), text_(std::move(text)), status_(status), lat_(lat), lng_(lng), seconds_(seconds) {}
    Kind kind_;
    std::string text_;
    std::uint16_t status_;
    double lat_, lng_;
    std::uint64_t seconds_;
    bool too_large_ = false;
};

template <class T>
using GeoResult = std::expected<T, GeoNamesError>;

struct SearchCacheKey {
    std::string city;                   // lower-cased, trimmed
    std::optional<std::string> country; // upper-cased, trimmed
    static SearchCacheKey make(std::string_view city, std::optional<std::string_view> country);
    bool operator==(const SearchCacheKey&) const = default;
};

struct TimezoneCacheKey {
    std::string lat, lng; // four decimals: 40.7143
    static TimezoneCacheKey make(double lat, double lng);
    bool operator==(const TimezoneCacheKey&) const = default;
};

struct CacheEntry {
    std::vector<models::GeoNamesPlace> places;
    std::chrono::steady_clock::time_point created_at;
    std::uint64_t ttl_seconds = 3600;
    static CacheEntry make(std::vector<models::GeoNamesPlace> places);
    // True once the whole seconds since creation exceed the lifetime.
    bool is_expired(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) const;
};

// A least-recently-used map of at most `capacity` entries.
template <class K, class V, class Hash>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}
    V* find(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    void erase(const K& key) {
        if (auto it = index_.find(key); it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
    }
    void insert(K key, V value) {
        erase(key);
        order_.emplace_front(key, std::move(value));
        index_.emplace(std::move(key), order_.begin());
        if (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }
    std::size_t size() const { return order_.size(); }

private:
    std::size_t capacity_;
    std::list<std::pair<K, V>> order_;
    std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, Hash> index_;
};

struct SearchKeyHash {
    std::size_t operator()(const SearchCacheKey& k) const;
};
struct TimezoneKeyHash {
    std::size_t operator()(const TimezoneCacheKey& k) const;
};

// Where the service lives; each is a setting so tests and the local
// stand-in can take its place.
struct GeoNamesSettings {
    std::string base_url;  // scheme and host, ending in "/"
    std::string site_host; // named in account messages
    std::string username;
    std::uint64_t request_timeout_seconds = 10;
    // A search of ten places in the full style is a few kilobytes; a reply
    // past this is no place list and is not read on.
    std::uint64_t max_reply_bytes = 1ull << 20;

    // From NIMBREL_GEONAMES_URL, NIMBREL_GEONAMES_SITE and GEONAMES_USERNAME,
    // with the documented service, its web site and the built-in account as
    // defaults.
    static GeoNamesSettings from_environment();
};

class GeoNamesService {
public:
    explicit GeoNamesService(GeoNamesSettings settings);

    [[nodiscard]] GeoResult<std::vector<models::GeoNamesPlace>>
    fetch_geonames_search(std::string_view city, std::optional<std::string_view> country);
    [[nodiscard]] GeoResult<std::string> fetch_timezone_by_coords(double lat, double lng);
    GeoNamesError handle_api_error(std::uint16_t status, std::string_view body) const;

    const GeoNamesSettings& settings() const { return settings_; }

private:
    struct Reply {
        long status = 0;
        std::string body;
    };
    [[nodiscard]] GeoResult<Reply> get(const std::string& url) const;

    GeoNamesSettings settings_;
    std::mutex search_mutex_, timezone_mutex_;
    LruCache<SearchCacheKey, CacheEntry, SearchKeyHash> search_cache_{1000};
    LruCache<TimezoneCacheKey, std::pair<std::string, std::chrono::steady_clock::time_point>, TimezoneKeyHash>
        timezone_cache_{1000};
};

// The process-wide service, created on first use from the environment.
GeoNamesService& shared_service();

// The account name as log lines show it: its first two characters, then "***".
std::string redact(std::string_view username);

} // namespace nimbrel_core::features::birth_data::services::geonames_service
