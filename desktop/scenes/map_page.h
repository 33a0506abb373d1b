#pragma once
// The scene map's page and its picks, without a browser: the page text made from a
// template and the map settings, the reading of a pick from the address the page
// navigates to when the map is clicked, and the reading of a place typed by the user.
// Without a network the page shows a line over the map, and a typed place moves its
// marker through placeMarker(lat, lng).

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quiltor::desktop {

// The line the page shows over the map when the map's pictures cannot be loaded.
inline constexpr const char* kOfflineNotice =
    "Map pictures need a network connection; coordinates can be typed below";

// The local copy of Leaflet (Debian's libjs-leaflet).
inline constexpr const char* kLeafletFolder = "/usr/share/javascript/leaflet";

struct MapPageSettings {
    double latitude = 0;
    double longitude = 0;
    int zoom = 14;
    std::string key;   // the maps service's key; empty: the Leaflet page
    std::string site;  // the pick address prefix, ending in "/"
    std::string leafletFolder = kLeafletFolder;
};

// The maps service's page with "[LATITUDE]", "[LONGITUDE]" and "[MAP_ZOOM]" still in it;
// the key and the site prefix are already written in.
std::string ServiceMapTemplate(const std::string& key, const std::string& site);
// The Leaflet page (OpenStreetMap tiles) with the same placeholders and the same pick.
std::string LeafletMapTemplate(const std::string& site, const std::string& leafletFolder);

// Fills a template's placeholders: every occurrence, exact and case-sensitive, numbers
// in the shortest form with at most 15 significant digits and "." as separator.
std::string FillMapTemplate(std::string_view pageTemplate, double latitude, double longitude, int zoom);
// The whole page for the settings: the service's with a key, else the Leaflet one.
std::string BuildMapPage(const MapPageSettings& settings);

struct MapPick {
    std::string latitude;   // as the scenes list stores it: "48.8583701"
    std::string longitude;
};
// A pick when `address` begins with `site` (never for an empty `site`); the numbers after "lat=" and "lon=" (0 when
// missing), written in the shortest form with at most 15 significant digits.
std::optional<MapPick> ReadMapPick(std::string_view address, std::string_view site);

struct MapPlace {
    double latitude = 0;
    double longitude = 0;
};
// A place typed by the user (or held by a scene's cells): each a decimal number with "."
// or "," as decimal point, latitude from -90 to 90, longitude from -180 to 180. Refused
// with the reason, naming the field and its text.
Result<MapPlace> ReadPlace(std::string_view latitude, std::string_view longitude);
// The place's texts as a pick writes them.
MapPick PickOf(const MapPlace& place);

}  // namespace quiltor::desktop
