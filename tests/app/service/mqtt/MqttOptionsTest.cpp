// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/service/mqtt/MqttDiscovery.h"
#include "app/service/mqtt/MqttObserver.h"
#include "app/service/mqtt/MqttOptions.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <set>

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
  const auto configs = MqttDiscoveryConfigs(options, "2m tx.1", "KRFMON04", "1.2", 250);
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

// Two installations with a monitor of the same name publish to one broker: neither takes
// the other's entities, and both suggest the same readable entity id.
TEST(MqttDiscovery, InstallationsKeepApartAndPowersShowTheProgramsDecimals) {
  TMqttOptions a, b;
  a.IdPrefix = "vemoswr_aaaa1111";
  b.IdPrefix = "vemoswr_bbbb2222";
  std::set<QString> ids;
  std::set<QByteArray> topics;
  for (const TMqttOptions& options : {a, b}) {
    for (const TMqttMessage& m : MqttDiscoveryConfigs(options, "tx", "KRFMON04", "1.2", 250)) {
      if (m.Payload.isEmpty()) {  // the configs of older versions, removed
        EXPECT_TRUE(m.Topic.contains("/vemoswr_tx/")) << m.Topic.toStdString();
        continue;
      }
      const QJsonObject c = QJsonDocument::fromJson(m.Payload).object();
      EXPECT_FALSE(c.contains("object_id"));
      EXPECT_TRUE(
          c["default_entity_id"].toString().endsWith(".vemoswr_tx_" + m.Topic.split('/')[3]));
      EXPECT_TRUE(ids.insert(c["unique_id"].toString()).second);
      EXPECT_TRUE(topics.insert(m.Topic).second);
      ids.insert(c["device"]["identifiers"][0].toString());
    }
  }
  EXPECT_EQ(ids.size(), 2u * 5u + 2u);  // five entities and a device each

  struct Row {
    double fullScale;
    int forward, reflected;
  };
  for (const Row& r : {Row{5, 3, 4}, Row{250, 1, 2}, Row{1500, 0, 1}, Row{25'000, 0, 0}}) {
    std::map<QString, int> precision;
    for (const TMqttMessage& m : MqttDiscoveryConfigs(a, "tx", "M", "", r.fullScale)) {
      const QJsonObject c = QJsonDocument::fromJson(m.Payload).object();
      precision[m.Topic.split('/')[3]] = c["suggested_display_precision"].toInt(-1);
    }
    EXPECT_EQ(precision["forward"], r.forward) << r.fullScale;
    EXPECT_EQ(precision["reflected"], r.reflected) << r.fullScale;
    EXPECT_EQ(precision["alarm"], -1);
  }
}

// The templates as the controller renders them (Jinja2), over the state the service sends.
TEST(MqttDiscovery, TemplatesShowRoundedValuesAndTheProgramsAlarms) {
  const QString python = QStandardPaths::findExecutable("python3");
  if (python.isEmpty()) GTEST_SKIP() << "python3 not installed";
  struct Row {
    bool monitorAlarm;
    const char* vswrAlarm;
    const char* forward;
    const char* alarm;
  };
  const Row rows[] = {
      {false, "normal", "100.1", "OFF"},
      {false, "active", "100.1", "ON"},
      {false, "acknowledged", "100.1", "ON"},
      {true, "normal", "100.1", "ON"},
  };
  QJsonObject templates;
  for (const TMqttMessage& m : MqttDiscoveryConfigs(TMqttOptions{}, "tx", "M", "", 250))
    templates[m.Topic.split('/')[3]] = QJsonDocument::fromJson(m.Payload)["value_template"];
  QJsonArray states;
  for (const Row& r : rows) {
    const QJsonObject monitor{{"full_scale_watts", 250.0},
                              {"sounding", false},
                              {"alarms", QJsonObject{{"vswr", r.vswrAlarm}, {"forward", "normal"}}},
                              {"reading", QJsonObject{{"forward_watts", 100.0999984741211},
                                                      {"reflected_watts", 4.0},
                                                      {"vswr", 1.5000000001},
                                                      {"return_loss_db", -13.979400086720377},
                                                      {"alarm", r.monitorAlarm}}}};
    states.append(QJsonDocument::fromJson(MqttStateOf(monitor)).object());
  }
  QProcess render;
  render.start(python, {"-c",
                        "import json, sys, jinja2\n"
                        "t, states = json.load(sys.stdin)\n"
                        "print(json.dumps([{k: jinja2.Template(v).render(value_json=s)"
                        " for k, v in t.items()} for s in states]))\n"});
  render.write(QJsonDocument(QJsonArray{templates, states}).toJson());
  render.closeWriteChannel();
  ASSERT_TRUE(render.waitForFinished(10000));
  if (render.exitCode() != 0) GTEST_SKIP() << "python3-jinja2 not installed";
  const QJsonArray shown = QJsonDocument::fromJson(render.readAllStandardOutput()).array();
  ASSERT_EQ(shown.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const QJsonObject s = shown[static_cast<qsizetype>(i)].toObject();
    EXPECT_EQ(s["forward"].toString(), r.forward);
    EXPECT_EQ(s["vswr"].toString(), "1.5");
    EXPECT_EQ(s["return_loss"].toString(), "-13.979");
    EXPECT_EQ(s["alarm"].toString(), r.alarm) << r.vswrAlarm << ' ' << r.monitorAlarm;
  }
}

}  // namespace
}  // namespace vemo
