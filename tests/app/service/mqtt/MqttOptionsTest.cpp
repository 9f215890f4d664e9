#include "app/service/mqtt/MqttDiscovery.h"
#include "app/service/mqtt/MqttOptions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace vemo {
namespace {

struct TGoodUrl {
  const char* Url;
  const char* Host;
  int Port;
  const char* User;
  const char* Password;
  bool Tls;
};

TEST(MqttUrl, GoodUrlsGiveHostPortCredentialsAndTls) {
  const TGoodUrl rows[] = {
      {"mqtt://broker", "broker", 1883, "", "", false},
      {"mqtt://broker/", "broker", 1883, "", "", false},
      {"mqtts://broker.example", "broker.example", 8883, "", "", true},
      {"mqtt://10.0.0.5:1884", "10.0.0.5", 1884, "", "", false},
      {"mqtt://[::1]:2000", "::1", 2000, "", "", false},
      {"mqtts://[fe80::1]", "fe80::1", 8883, "", "", true},
      {"mqtt://ham@broker", "broker", 1883, "ham", "", false},
      {"mqtt://ham:secret@broker:1", "broker", 1, "ham", "secret", false},
      {"mqtt://ham:p%40ss%3Aw%2F@broker", "broker", 1883, "ham", "p@ss:w/", false},
      {"mqtt://ham:p@ss@broker", "broker", 1883, "ham", "p@ss", false},
      {"mqtt://j%C3%B6rg:x@broker:65535", "broker", 65535, "j\xC3\xB6rg", "x", false},
  };
  for (const TGoodUrl& row : rows) {
    SCOPED_TRACE(row.Url);
    std::string error;
    const auto options = ParseMqttUrl(row.Url, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->Host, row.Host);
    EXPECT_EQ(options->Port, row.Port);
    EXPECT_EQ(options->User, row.User);
    EXPECT_EQ(options->Password, row.Password);
    EXPECT_EQ(options->Tls, row.Tls);
  }
}

TEST(MqttUrl, BadUrlsAreRefusedWithAMessageThatKeepsThePasswordSecret) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "not a URL"},
      {"broker:1883", "not a URL"},
      {"http://broker", "unknown scheme"},
      {"mqtt://", "no host"},
      {"mqtt://:1883", "no host"},
      {"mqtt://ham:hunter2@", "no host"},
      {"mqtt://broker:", "invalid port"},
      {"mqtt://broker:0", "invalid port"},
      {"mqtt://broker:65536", "invalid port"},
      {"mqtt://broker:18x3", "invalid port"},
      {"mqtt://broker:-1", "invalid port"},
      {"mqtt://broker/topic", "path"},
      {"mqtt://broker?x=1", "path"},
      {"mqtt://[::1", "IPv6"},
      {"mqtt://[::1]x", "after the [IPv6"},
      {"mqtt://:hunter2@broker", "user name"},
      {"mqtt://ham%4@broker", "user name"},
      {"mqtt://ham:hunter2%zz@broker", "password"},
      {"mqtt://ham:hunter2%00@broker", "password"},
      {"mqtt://ham:hunter2%2@broker", "password"},
      {"mqtt://bro ker", "host name"},
  };
  for (const auto& [url, message] : rows) {
    SCOPED_TRACE(url);
    std::string error;
    EXPECT_FALSE(ParseMqttUrl(url, &error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
  EXPECT_FALSE(ParseMqttUrl("mqtt://", nullptr));
}

TEST(MqttTopics, MonitorNamesThatWouldBreakTheTopicTreeAreRefused) {
  const std::pair<QString, bool> rows[] = {
      {"tx", true},
      {"2m tx.1", true},
      {QString(64, 'a'), true},
      {"", false},
      {"a/b", false},
      {"a+", false},
      {"#", false},
      {QString(65, 'a'), false},
      {"a\nb", false},
      {QString("a") + QChar(0) + "b", false},
  };
  for (const auto& [name, valid] : rows) {
    EXPECT_EQ(IsValidMqttMonitorName(name), valid) << name.toStdString();
  }
}

TEST(MqttTopics, DiscoveryIdsStayWithinTheAllowedCharacters) {
  TMqttOptions options;
  const auto configs = MqttDiscoveryConfigs(options, "2m tx.1", "KRFMON04", "1.2");
  ASSERT_EQ(configs.size(), 5u);
  for (const TMqttMessage& message : configs) {
    SCOPED_TRACE(message.Topic.toStdString());
    EXPECT_TRUE(message.Topic.startsWith("homeassistant/")) << message.Topic.toStdString();
    EXPECT_TRUE(message.Topic.contains("/vemoswr_2m_tx_1/"));
    const QJsonObject config = QJsonDocument::fromJson(message.Payload).object();
    EXPECT_EQ(config["state_topic"].toString(), "vemoswr/2m tx.1/state");
    EXPECT_EQ(config["availability_topic"].toString(), "vemoswr/2m tx.1/availability");
  }
}

}  // namespace
}  // namespace vemo
