#pragma once

class QLineEdit;

// A phone keyboard's word capitalisation on a desktop field: a lower-case letter the user types at
// the start of a word becomes upper case as it is typed (Undo takes the capital back first). Text
// set by the program, letters typed inside a word and later changes stay as they are.
void capitaliseWordsAsTyped(QLineEdit* edit);
