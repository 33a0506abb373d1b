/*
 * Builds the HTML map page from one of two templates. With a service key it uses the Google Maps
 * script; otherwise it uses a local Leaflet copy with OpenStreetMap tiles. Both templates carry
 * [LATITUDE], [LONGITUDE] and [MAP_ZOOM] placeholders that FillMapTemplate replaces. Both turn a
 * click into navigation to siteAddress + "q.php?lat=…&lon=…", and ReadMapPick recognises that
 * address and takes the numbers back out. ReadPlace checks typed coordinates, and PickOf formats a
 * place as the same text a pick carries.
 */
#include "scenes/map_page.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"
#include "scenes/scene_database.h"

namespace quiltor::desktop {
namespace {

// A text inside a JavaScript string literal in double quotes, safe inside a script
// element too ("<" never closes it).
std::string JsString(std::string_view text) {
    // Each quote, backslash, angle bracket, ampersand, apostrophe or control byte becomes \xNN, so
    // a"<b becomes "a\x22\x3cb". Bytes from 0x80 up pass unchanged, keeping UTF-8 text intact.
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'' || u < 0x20) {
            // Eight bytes hold "\x", two hex digits and the terminating NUL.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A query value inside an HTML attribute: everything but letters, digits and -_.~ is
// percent-encoded.
std::string QueryValue(std::string_view text) {
    // Each other byte becomes %XX in upper-case hex, so "a b/c" becomes "a%20b%2Fc". The result is
    // HTML-escaped where it is used.
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", u);
            out += escaped;
        }
    }
    return out;
}

// The line over the map, hidden until the map's pictures fail to load, and the script
// that shows it and moves the marker to a typed place.
std::string OfflineNotice() {
    return std::string(R"(<div id="offline" style="display: none; position: absolute; top: 0; left: 0; right: 0; )"
                       R"(z-index: 2000; padding: 4px 8px; background: #fff3c4; border-bottom: 1px solid #c9a800; )"
                       R"(font-family: sans-serif; font-size: 13px; text-align: center">)") +
           kOfflineNotice + "</div>\n";
}

// Shared by both templates. It shows the notice at once when the browser already reports being
// offline.
constexpr const char* kShowOffline = R"(function showOffline() {
  document.getElementById('offline').style.display = 'block';
}
if (navigator.onLine === false) showOffline();
)";

}  // namespace

// The key is query-encoded and then HTML-escaped for the script URL. The script tag's onerror
// shows the notice when the maps script cannot load. placeMarker does nothing until initMap, run
// as the script's callback, has made the marker.
std::string ServiceMapTemplate(const std::string& key, const std::string& site) {
    return R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<meta http-equiv="X-UA-Compatible" content="IE=9">
<title>Control positioning</title>
<style>
html, body { height: 100%; margin: 0; padding: 0; }
#map { height: 100%; }
#floating-panel { position: absolute; top: 10px; left: 25%; z-index: 5; background-color: #fff; padding: 5px; border: 1px solid #999; text-align: center; font-family: 'Roboto','sans-serif'; line-height: 30px; padding-left: 10px; }
</style>
</head>
<body>
<div id="map"></div>
)" + OfflineNotice() + R"(<script>
var siteAddress = )" + JsString(site) + R"(;
)" + kShowOffline + R"(var map = null, marker = null;
function placeMarker(lat, lng) {
  if (!marker) return;
  var place = new google.maps.LatLng(lat, lng);
  marker.setPosition(place);
  map.panTo(place);
}
function initMap() {
  map = new google.maps.Map(document.getElementById('map'), {
    zoom: [MAP_ZOOM],
    center: {lat: [LATITUDE], lng: [LONGITUDE]},
    mapTypeControl: true,
    mapTypeControlOptions: {
      style: google.maps.MapTypeControlStyle.HORIZONTAL_BAR,
      position: google.maps.ControlPosition.TOP_CENTER
    },
    zoomControl: true,
    zoomControlOptions: { position: google.maps.ControlPosition.LEFT_CENTER },
    scaleControl: true,
    streetViewControl: true,
    streetViewControlOptions: { position: google.maps.ControlPosition.LEFT_TOP },
    fullscreenControl: true
  });
  marker = new google.maps.Marker({ position: {lat: [LATITUDE], lng: [LONGITUDE]}, map: map });
  map.addListener('click', function(e) {
    marker.setMap(null);
    var place = new google.maps.LatLng(e.latLng.lat(), e.latLng.lng());
    marker.setPosition(place);
    marker.setMap(map);
    document.location.href = siteAddress + "q.php?lat=" + e.latLng.lat() + "&lon=" + e.latLng.lng();
  });
}
</script>
<script async defer onerror="showOffline();" src="https://maps.googleapis.com/maps/api/js?key=)" +
           EscapeHtml(QueryValue(key)) + R"(&amp;signed_in=true&amp;callback=initMap"></script>
</body>
</html>
)";
}

std::string LeafletMapTemplate(const std::string& site, const std::string& leafletFolder) {
    const std::string folder = EscapeHtml("file://" + leafletFolder);
    return R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Scene map</title>
<link rel="stylesheet" href=")" + folder + R"(/leaflet.css">
<script src=")" + folder + R"(/leaflet.js"></script>
<style>
html, body { height: 100%; margin: 0; padding: 0; }
#map { height: 100%; }
</style>
</head>
<body>
<div id="map"></div>
)" + OfflineNotice() + R"(<script>
var siteAddress = )" + JsString(site) + R"(;
)" + kShowOffline + R"(if (typeof L === 'undefined') showOffline();
var map = L.map('map').setView([[LATITUDE], [LONGITUDE]], [MAP_ZOOM]);
var tiles = L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
  maxZoom: 19,
  attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
}).addTo(map);
tiles.on('tileerror', showOffline);
var marker = L.marker([[LATITUDE], [LONGITUDE]]).addTo(map);
function placeMarker(lat, lng) {
  marker.setLatLng([lat, lng]);
  map.panTo([lat, lng]);
}
map.on('click', function(e) {
  marker.setLatLng(e.latlng);
  document.location.href = siteAddress + "q.php?lat=" + e.latlng.lat + "&lon=" + e.latlng.lng;
});
</script>
</body>
</html>
)";
}

// The three placeholders are distinct, so the order of replacement does not matter. Coordinates
// use FormatDecimal text.
std::string FillMapTemplate(std::string_view pageTemplate, double latitude, double longitude, int zoom) {
    std::string page = ReplaceAll(pageTemplate, "[LATITUDE]", FormatDecimal(latitude));
    page = ReplaceAll(page, "[LONGITUDE]", FormatDecimal(longitude));
    return ReplaceAll(page, "[MAP_ZOOM]", std::to_string(zoom));
}

std::string BuildMapPage(const MapPageSettings& settings) {
    // An empty key selects the Leaflet page.
    const std::string pageTemplate = settings.key.empty() ? LeafletMapTemplate(settings.site, settings.leafletFolder)
                                                          : ServiceMapTemplate(settings.key, settings.site);
    return FillMapTemplate(pageTemplate, settings.latitude, settings.longitude, settings.zoom);
}

namespace {

// The browser hands the navigation over with scheme and host in lower case, whatever the
// setting says: those compare without regard to case, the path after them exactly.
bool BeginsWithSite(std::string_view address, std::string_view site) {
    // The part up to the first "/" after "://" is compared without regard to ASCII case, and the
    // rest of the site exactly. A site without "://" gives pathStart 0 and is compared exactly
    // throughout.
    if (site.empty() || address.size() < site.size()) return false;
    const std::size_t hostStart = site.find("://");
    const std::size_t pathStart = hostStart == std::string_view::npos ? 0 : site.find('/', hostStart + 3);
    // min turns npos, a site with no path after the host, into the whole site.
    const std::size_t origin = std::min(pathStart, site.size());
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < origin; ++i)
        if (lower(address[i]) != lower(site[i])) return false;
    return address.substr(origin, site.size() - origin) == site.substr(origin);
}

}  // namespace

// Takes the first "lat=" and "lon=" found anywhere in the address and reads the number that starts
// right after each. A missing name gives FormatDecimal(0), so both values come back as text in one
// format.
std::optional<MapPick> ReadMapPick(std::string_view address, std::string_view site) {
    if (!BeginsWithSite(address, site)) return std::nullopt;
    const auto valueAfter = [&](std::string_view name) {
        const std::size_t at = address.find(name);
        if (at == std::string_view::npos) return FormatDecimal(0);
        return FormatDecimal(LeadingDecimal(address.substr(at + name.size())));
    };
    return MapPick{valueAfter("lat="), valueAfter("lon=")};
}

namespace {

// A whole decimal number: blanks around it, a sign, digits with one "." or "," in
// them; no exponent, no other text.
std::optional<double> TypedNumber(std::string_view text) {
    // Blanks around the text are trimmed, and "," is turned into "." so the parser sees one form:
    // " -12,5 " becomes -12.5. A sign is allowed only as the first character, and a second point,
    // a lone sign or any other character gives nothing.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string number;
    bool digits = false, point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            number += c;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
            number += '.';
        } else if ((c == '-' || c == '+') && i == 0) {
            number += c;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    return ParseLeadingDouble(number);
}

}  // namespace

// Both limits are inclusive: latitude from -90 to 90, longitude from -180 to 180. The first bad
// value ends the check with a Refused message that tells an empty field from an unusable one and
// states the allowed range.
Result<MapPlace> ReadPlace(std::string_view latitude, std::string_view longitude) {
    const struct {
        const char* name;
        std::string_view text;
        double limit;
    } parts[] = {{"Latitude", latitude, 90}, {"Longitude", longitude, 180}};
    double values[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto& part = parts[i];
        const std::string limits = " must be a number from -" + FormatDecimal(part.limit) + " to " +
                                   FormatDecimal(part.limit) + ", with \".\" or \",\" as decimal point";
        const std::optional<double> value = TypedNumber(part.text);
        if (!value || *value < -part.limit || *value > part.limit) {
            const std::string what = part.text.empty() ? std::string(part.name) + " is empty: it"
                                                       : std::string(part.name) + " \"" + std::string(part.text) +
                                                             "\" is not usable: it";
            return Result<MapPlace>::failure(ErrorCode::Refused, what + limits);
        }
        values[i] = *value;
    }
    return MapPlace{values[0], values[1]};
}

// Formats through FormatDecimal, the same form ReadMapPick returns, so a typed place and a clicked
// one compare and display alike.
MapPick PickOf(const MapPlace& place) { return {FormatDecimal(place.latitude), FormatDecimal(place.longitude)}; }

}  // namespace quiltor::desktop
