// Writes the sample document, or with --platoon the platoon-progression
// example: make_sample_document [--platoon] OUTPUT.Dgm
#include "sampledocument.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool platoon = argc == 3 && QByteArray(argv[1]) == "--platoon";
  if (argc != 2 && !platoon) {
    QTextStream(stderr) << "usage: make_sample_document [--platoon] OUTPUT.Dgm\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[argc - 1]);
  return (platoon ? wl::test::WritePlatoonExample(output) : wl::test::WriteSampleDocument(output)) ? 0 : 1;
}
