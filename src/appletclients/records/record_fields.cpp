#include "appletclients/records/record_fields.h"

#include "foundation/utils/string_utils.h"

namespace miravel {

void RecordWriter::operator()(const ActionReceiverClientInfo& receiver) {
  root_.add({"ActionReceiverClientInfo",
             {{"id", receiver.id}, {"version", receiver.version}, {"instanceId", receiver.instanceId}}});
}

void RecordReader::operator()(const char* name, std::string& field) const { field = textOf(name); }

void RecordReader::operator()(const char* name, bool& field) const { field = textOf(name) == "true"; }

void RecordReader::operator()(const char* name, int32_t& field) const {
  field = StringUtils::NativeStringToInt(textOf(name));
}

void RecordReader::operator()(ActionReceiverClientInfo& receiver) const {
  parser_.stringValueForXQuery("//ActionReceiverClientInfo/id", receiver.id);
  parser_.stringValueForXQuery("//ActionReceiverClientInfo/version", receiver.version);
  parser_.stringValueForXQuery("//ActionReceiverClientInfo/instanceId", receiver.instanceId);
}

std::string RecordReader::textOf(const char* name) const { return parser_.text('/' + root_ + '/' + name).value_or(""); }

}  // namespace miravel
