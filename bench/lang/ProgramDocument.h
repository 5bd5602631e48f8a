#pragma once

#include <QStringList>

#include <memory>

class Document;
class SchemeFolders;

// The file named by arguments[3] in the language named by arguments[2], held
// as the program holds it with its default settings: from the huge-file
// threshold on in the 64-bit block storage with its bytes left in the file,
// below it in memory. Null after telling why on stderr. Prints the storage
// it took ("storage file-backed|memory").
std::shared_ptr<Document> openAsProgram(SchemeFolders& folders, const QStringList& arguments, const char* tool);
