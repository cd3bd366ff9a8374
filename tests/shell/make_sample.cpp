// Writes the sample document: make_sample_document OUTPUT.Dgm
#include "sampledocument.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: make_sample_document OUTPUT.Dgm\n";
    return 2;
  }
  return wl::test::WriteSampleDocument(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
