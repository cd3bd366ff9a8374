// The phrase table is the grammar: its rule names and ids are what stored
// grammars and both programs' dispatchers use, its words are what the
// decoder's dictionary must hold, and every phrase maps back to its rule.
#include "speech/speechphrases.h"
#include "speech/speechrecognizer.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace wl {
namespace {

TEST(SpeechPhrases, RulesAreTheSeventyThreeNamesAndIdsInOrder) {
  // Runs of rules: first name's stem, letters or names, first id.
  struct Run {
    // Names in a run take consecutive ids starting at firstId.
    QStringList names;
    int firstId;
  };
  // Appends A, B, C and so on to the stem: "Listen" with 4 gives ListenA to ListenD. A count above
  // 26 would run past Z.
  auto lettered = [](const QString& stem, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) names << stem + QChar(u'A' + i);
    return names;
  };
  // The letters give only 26 names for 28 rules, so the last two end in 1 and 2. The run covers
  // ids 71 to 98.
  QStringList coordinates = lettered(QStringLiteral("GetCoordinates"), 26);
  coordinates << QStringLiteral("GetCoordinates1") << QStringLiteral("GetCoordinates2");
  const std::vector<Run> runs = {
      {lettered("Listen", 4), 1},
      {lettered("DontListen", 3), 11},
      {lettered("FileSave", 3), 21},
      {lettered("StartGPS", 4), 31},
      {lettered("StopGPS", 4), 41},
      {lettered("StartLog", 3), 51},
      {lettered("StopLog", 3), 61},
      {coordinates, 71},
      {lettered("NextInt", 5), 101},
      {lettered("PrevInt", 5), 111},
      {{"GoIntNorth", "GoIntSouth", "GoIntEast", "GoIntWest", "GoIntNorthA", "GoIntSouthA", "GoIntEastA", "GoIntWestA"},
       121},
      {lettered("SycnhClocks", 3), 131},
  };
  std::vector<std::pair<QString, int>> expected;
  // The second name of the run that starts at 11, DontListenB, gets id 12.
  for (const Run& run : runs)
    for (int i = 0; i < run.names.size(); ++i) expected.emplace_back(run.names[i], run.firstId + i);
  ASSERT_EQ(expected.size(), 73u);
  // The sizes must agree before the loop indexes both lists with the same i.
  ASSERT_EQ(SpeechRules().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(SpeechRules()[i].Name, expected[i].first) << i;
    EXPECT_EQ(SpeechRules()[i].Id, expected[i].second) << i;
  }
}

TEST(SpeechPhrases, EachRuleSaysItsCommand) {
  // Rules with two phrases, such as 2 and 53, must list them in this order, because the lists are
  // compared whole. Of the measurement rules only a sample stands here; the loop below covers all
  // 28.
  const std::vector<std::pair<int, QStringList>> phrases = {
      {1, {"Start Listening"}}, {2, {"Listen", "Listen to me"}}, {3, {"Pay Attention"}}, {4, {"Wake Up"}},
      {11, {"Stop Listening"}}, {12, {"Don't Listen"}}, {13, {"Sleep"}},
      {21, {"Save File"}}, {22, {"File Save"}}, {23, {"Save Diagram"}},
      {31, {"Start Tracking"}}, {32, {"Start Gee Pee Ess"}}, {33, {"Gee Pee Ess On"}}, {34, {"Connect Gee Pee Ess"}},
      {41, {"Stop Tracking"}}, {42, {"Stop Gee Pee Ess"}}, {43, {"Gee Pee Ess Off"}}, {44, {"Disconnect Gee Pee Ess"}},
      {51, {"Start Recording"}}, {52, {"Start Logging"}}, {53, {"Start Trip", "Start Trip Log"}},
      {61, {"Stop Recording"}}, {62, {"Stop Logging"}}, {63, {"Stop Trip", "Stop Trip Log"}},
      {71, {"Mark Location"}}, {77, {"Mark Point"}}, {78, {"Get Location"}}, {85, {"Take Location"}},
      {90, {"Take Measurement"}}, {92, {"Add Location"}}, {96, {"Add Coordinates"}}, {98, {"Add Point"}},
      {101, {"Next Intersection"}}, {102, {"Next Signal"}}, {103, {"Next Node"}}, {104, {"Step Forward"}},
      {105, {"Go Forward"}},
      {111, {"Previous Intersection"}}, {112, {"Previous Signal"}}, {113, {"Previous Node"}}, {114, {"Step Backward"}},
      {115, {"Go Backward"}},
      {121, {"Go North"}}, {122, {"Go South"}}, {123, {"Go East"}}, {124, {"Go West"}},
      {125, {"Step North"}}, {126, {"Step South"}}, {127, {"Step East"}}, {128, {"Step West"}},
      {131, {"Synchronize Clocks"}}, {132, {"Synchronize Now"}}, {133, {"Synch Point"}},
  };
  for (const auto& [id, expected] : phrases) {
    // The pointer is asserted before use, since an id without a rule gives null.
    const SpeechRule* rule = SpeechRuleOfId(id);
    ASSERT_NE(rule, nullptr) << id;
    EXPECT_EQ(rule->Phrases, expected) << id;
  }
  // The measurement rules: four verbs by seven nouns, verb by verb.
  const QStringList verbs = {"Mark", "Get", "Take", "Add"};
  const QStringList nouns = {"Location", "Position", "Reading", "Spot", "Coordinates", "Measurement", "Point"};
  // "Take" is verb 2 and "Measurement" noun 5, so the id is 71 + 7 * 2 + 5 = 90, as in the table
  // above.
  for (int v = 0; v < 4; ++v)
    for (int n = 0; n < 7; ++n)
      EXPECT_EQ(SpeechRuleOfId(71 + 7 * v + n)->Phrases, QStringList{verbs[v] + ' ' + nouns[n]});
  // One past the last measurement rule: 99 lies in the measurement range of command ids, but no
  // rule has it.
  EXPECT_EQ(SpeechRuleOfId(99), nullptr);
}

TEST(SpeechPhrases, VocabularyIsTheFiftySixWordsAndTheDictionaryHasThem) {
  const QStringList expected = {
      "Start", "Listening", "please", "Listen", "to", "me", "Pay", "Attention", "Wake", "Up", "Stop", "Don't",
      "Sleep", "Save", "File", "Diagram", "Tracking", "Gee", "Pee", "Ess", "On", "Connect", "Off", "Disconnect",
      "Recording", "Logging", "Trip", "Log", "Mark", "Location", "Position", "Reading", "Spot", "Coordinates",
      "Measurement", "Point", "Get", "Take", "Add", "Next", "Intersection", "Signal", "Node", "Step", "Forward",
      "Go", "Previous", "Backward", "North", "South", "East", "West", "Synchronize", "Clocks", "Now", "Synch"};
  ASSERT_EQ(expected.size(), 56);
  // Both sides are lowered before comparing, because the table capitalises words and the
  // dictionary does not.
  QSet<QString> want, have;
  for (const QString& w : expected) want.insert(w.toLower());
  const QStringList vocabulary = SpeechVocabulary();
  for (const QString& w : vocabulary) have.insert(w.toLower());
  // Checked apart from the sets, which would hide a word listed twice.
  EXPECT_EQ(vocabulary.size(), 56);
  EXPECT_EQ(have, want);

  const SpeechModelPaths paths = ConfiguredSpeechModelPaths();
  QFile dictionary(paths.Dictionary);
  ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly)) << paths.Dictionary.toStdString();
  QSet<QString> inDictionary;
  while (!dictionary.atEnd()) {
    // A dictionary line is the word, then its sounds, so the first field is the word.
    QString word = QString::fromUtf8(dictionary.readLine()).section(' ', 0, 0);
    // Further pronunciations of a word are written with a number, as in "word(2)"; cutting at the
    // bracket counts them under the word itself.
    word = word.section('(', 0, 0);
    // Only wanted words are collected, so the comparison at the end fails exactly when one of the
    // 56 is missing, however large the dictionary is.
    if (want.contains(word)) inDictionary.insert(word);
  }
  EXPECT_EQ(inDictionary, want);
}

TEST(SpeechPhrases, EveryPhraseMapsBackWithAndWithoutPlease) {
  for (const SpeechRule& rule : SpeechRules())
    for (const QString& phrase : rule.Phrases) {
      // The phrase as the table writes it, then with the optional closing word, then in the form a
      // decoder may return.
      EXPECT_EQ(SpeechCommandId(phrase), rule.Id) << phrase.toStdString();
      EXPECT_EQ(SpeechCommandId(phrase + " please"), rule.Id) << phrase.toStdString();
      // As the decoder gives it: lower case, any spacing.
      EXPECT_EQ(SpeechCommandId("  " + phrase.toLower() + "   PLEASE "), rule.Id) << phrase.toStdString();
    }
  // Near misses that must give 0: nothing at all, the closing word alone, in front or doubled,
  // half a phrase, a repeated word, and known words in a combination that no rule has.
  for (const char* text : {"", "please", "Wake", "Wake Up Up", "please Wake Up", "Wake Up please please", "Go Up"})
    EXPECT_EQ(SpeechCommandId(text), 0) << text;
}

TEST(SpeechPhrases, TextsShownAndSpoken) {
  // The decoder's lower case is turned back into the table's capitals, while "please" stays small
  // as it does in the vocabulary.
  EXPECT_EQ(SpeechDisplayText("start gee pee ess please"), "Start Gee Pee Ess please");
  EXPECT_EQ(SpeechDisplayText("don't listen"), "Don't Listen");
  // The spelled-out letters are joined for the voice; the words around them and a closing "please"
  // stay as they are.
  EXPECT_EQ(SpeechReplyText("Start Gee Pee Ess"), "Start GPS");
  EXPECT_EQ(SpeechReplyText("Gee Pee Ess Off please"), "GPS Off please");
  EXPECT_EQ(SpeechReplyText("Next Intersection"), "Next Intersection");
}

TEST(SpeechPhrases, GrammarHasOnePublicRuleOverAllRules) {
  const QString grammar = SpeechGrammar();
  EXPECT_TRUE(grammar.startsWith("#JSGF V1.0;\ngrammar commands;\n"));
  // The trailing space keeps the count to the keyword itself.
  EXPECT_EQ(grammar.count("public "), 1);
  EXPECT_TRUE(grammar.contains("public <command> = <ListenA> | <ListenB> |"));
  // A rule's phrases become bracketed alternatives in lower case, and the optional "please"
  // follows the whole group, so it goes with either phrase.
  EXPECT_TRUE(grammar.contains("<ListenB> = ((listen) | (listen to me)) [please];\n"));
  EXPECT_TRUE(grammar.contains("<SycnhClocksC> = ((synch point)) [please];\n"));
  // The leading line break pins the match to a definition at the start of a line, since the public
  // rule mentions the same names.
  for (const SpeechRule& rule : SpeechRules()) EXPECT_TRUE(grammar.contains("\n<" + rule.Name + "> = ("));
}

TEST(SpeechPhrases, CommandRanges) {
  // The entries sit mostly at the edges of the ranges. These are wider than the rules: 7 is still
  // Wake although the last wake rule is 4, and 139 still synchronises although the last such rule
  // is 133. The gaps between them, such as 8, 70 and 100, are no command.
  const std::vector<std::pair<int, SpeechCommandKind>> table = {
      {0, SpeechCommandKind::None},         {1, SpeechCommandKind::Wake},
      {7, SpeechCommandKind::Wake},         {8, SpeechCommandKind::None},
      {11, SpeechCommandKind::Sleep},       {19, SpeechCommandKind::Sleep},
      {21, SpeechCommandKind::Save},        {31, SpeechCommandKind::StartGPS},
      {49, SpeechCommandKind::StopGPS},     {51, SpeechCommandKind::StartLogging},
      {69, SpeechCommandKind::StopLogging}, {70, SpeechCommandKind::None},
      {71, SpeechCommandKind::TakeMeasurement}, {99, SpeechCommandKind::TakeMeasurement},
      {100, SpeechCommandKind::None},       {109, SpeechCommandKind::NextIntersection},
      {111, SpeechCommandKind::PreviousIntersection}, {128, SpeechCommandKind::GoDirection},
      {129, SpeechCommandKind::None},       {139, SpeechCommandKind::SynchronizeClocks},
      {140, SpeechCommandKind::None},
  };
  for (const auto& [id, kind] : table) EXPECT_EQ(SpeechCommandKindOf(id), kind) << id;
}

}  // namespace
}  // namespace wl
