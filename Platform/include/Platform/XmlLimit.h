#pragma once
// Which of the XML loader's limits a refused document exceeds (XmlParseError::limit), so that a
// caller can say so in its own words. Nothing else here: the Windows backend's MSXML part, which
// sees only the C++ standard library, reports it too.

enum class XmlLimit {
  None = 0,       // refused for another reason, or not refused
  EntityText,     // entity references would add more characters than the limit
  Depth,          // elements nested deeper than the limit
  Elements,       // more elements than the limit
  Attributes,     // more attributes in one element than the limit
  AttributeText,  // more bytes of attributes (names, values, quotes) in the document than the limit
  NameLength,     // an element or attribute name of more bytes than the limit
  Amplification,  // entity references would add more than the parser admits for the document's
                  // size (the value is the characters they add as counted, 0 when from other files)
};
