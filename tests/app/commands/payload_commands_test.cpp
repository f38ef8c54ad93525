#include <gtest/gtest.h>

#include "app/commands/command_service.h"

namespace lumora::app {
namespace {

TEST(PayloadCommands, EncodeAndTrackThroughTheCommandTable) {
  CommandService service;
  EXPECT_EQ(service.handleLine(R"({"cmd":"encode_payload","args":{"type":"wifi",)"
                               R"("values":{"ssid":"N","hidden":true,"password":null}}})"),
            R"({"ok":true,"result":"WIFI:T:WPA;S:N;P:;H:true;;"})");
  EXPECT_EQ(service.handleLine(R"({"cmd":"apply_tracking","args":{"url":"Example.com#top",)"
                               R"("values":{"trackingMode":"mtm","tracking_term":" Schlüssel "}}})"),
            R"({"ok":true,"result":"https://example.com/?mtm_kwd=Schl%C3%BCssel#top"})");
  EXPECT_EQ(service.handleLine(R"({"cmd":"encode_payload","args":{"type":"other"}})"), R"({"ok":true,"result":""})");
}

TEST(PayloadCommands, ValuesOfTheWrongKindAreRefused) {
  CommandService service;
  EXPECT_EQ(service.handleLine(R"({"cmd":"encode_payload","args":{"type":"phone","values":{"phone":49}}})"),
            R"({"ok":false,"error":"Ungültiger Wert für „values.phone“."})");
  EXPECT_EQ(service.handleLine(R"({"cmd":"encode_payload","args":{"type":"wifi","values":{"hidden":"true"}}})"),
            R"({"ok":false,"error":"Ungültiger Wert für „values.hidden“."})");
  EXPECT_EQ(service.handleLine(R"({"cmd":"apply_tracking","args":{"url":"x","values":[]}})"),
            R"({"ok":false,"error":"Ungültiger Wert für „values“."})");
}

}  // namespace
}  // namespace lumora::app
