// Worksheet files of the stand-in host: module instances by class name with
// their name, comment, connections and every settings field, stored and
// loaded through the family's field table. The text format:
//
//   # comment
//   module KR2019_MODULE
//     name "KR2019-00"
//     comment "Voltages"
//     outputs 2
//     inputs 1
//     input channels 3                the host's channel number of each input
//     input 0 from KR2019-00 1        worksheet input 0 <- output 1 of that module
//     Version = 1
//     Channel_Name[0] = "Vin 0"
//     Sample_Distance = 0.5
//   end
//
// Field names are those of the field table, array rows element by element
// with the row's own indices ("Unit[3]" of "Unit[0..3]", "Dummy1[2]" of a
// WORD[0..3] row). Every row is written in table order, so a name that the
// table gives to several rows stands as often: its n-th line is the n-th
// row of that name. Lines are applied in file order; rows that share their
// storage take the value of the later line. Texts are quoted with the
// escapes \" \\ \n \t and \xHH. A field the file does not name keeps the
// family's value for a new module of that shape (MODMSG_CREATE).
#pragma once

#include "host/records.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vnxhost {

struct ModuleInstance;

namespace worksheet {

struct Connection {
    int input = 0;      // worksheet input of this module
    std::string source; // name of the module whose output feeds it
    int output = 0;     // that module's output
};

struct Entry {
    std::string className;
    std::string name;
    std::string comment;
    int inputs = 0;
    int outputs = 0;
    std::vector<int> inputChannels = {}; // one per input, or none given
    std::vector<Connection> connections;
    std::vector<std::pair<std::string, std::string>> fields; // name, value as written
};

struct Worksheet {
    std::vector<Entry> modules;
};

// Parses a worksheet text; false with "line N: ..." in *error.
bool Parse(std::string_view text, Worksheet& out, std::string* error);
std::string Format(const Worksheet& sheet);
bool ReadFile(const std::string& path, Worksheet& out, std::string* error);
// Replaces the file whole, or leaves it as it was (WriteOutputFile).
bool WriteFile(const std::string& path, const Worksheet& sheet, std::string* error);

// Every field of a settings record by the table, elements one by one, in
// table order and repeated rows included.
std::vector<std::pair<std::string, std::string>> FieldsOf(const FieldDesc* table,
                                                          const std::vector<BYTE>& settings);
// Writes named values into a record (the n-th line of a name into the n-th
// row of that name); false on an unknown name, a name given more often than
// the table has it, a value that does not fit its type, or a text longer
// than its field.
bool SettingsFrom(const FieldDesc* table,
                  const std::vector<std::pair<std::string, std::string>>& fields,
                  std::vector<BYTE>& settings, std::string* error);

// The host's side: an entry of every module instance, and the instances of a
// worksheet (the family's record for a new module, the named fields over it,
// then MODMSG_LOADED). False when a class is unknown, a field does not fit,
// or a module refuses the load.
Entry EntryOf(const ModuleInstance& module); // without connections
// A module that names none of its port fields (Baud_Rate, Data_Bits,
// Stop_Bits, Parity, RS232_Buffer) takes its own port's record of the port
// table at load (and at start), not the one a new module is created with.
bool NamesPortFields(const Entry& e);
bool Instantiate(const Worksheet& sheet, std::vector<ModuleInstance*>& out, std::string* error);

// Such modules take their port's record as the port table holds it once the
// whole worksheet is loaded (MODMSG_REFRESH), where a later module brought it.
void TakePortRecords(const Worksheet& sheet, const std::vector<ModuleInstance*>& modules);
// One text per name that several modules share, naming each of them.
std::vector<std::string> SameNames(const Worksheet& sheet);

} // namespace worksheet
} // namespace vnxhost
