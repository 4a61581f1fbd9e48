#pragma once
// The description of a checkmark group to create: the value record the
// checkmark-group wizard edits and the checkmark table creator turns into
// blocks (CheckmarkGroupOperation.h), with the numbered label templates and
// label lists it is written in.
//
// A numbered label template is a text in which every "<N>" stands for the
// number of the label (1 for the first). A label list holds labels separated
// by ";"; a separator inside double quotes does not separate, and the quotes
// stay in the label.
//
// The record has value semantics; it raises nothing. Values outside their
// enumeration are not checked here: the creator treats them as internal
// errors.
#include "kv/Array.h"
#include "kv/String.h"

// Enumerations, as the wizard's settings name their items.
enum TCheckmarkGroupClass { CGC_Matrix = 0, CGC_Table = 1, CGC_List = 2 };
enum TQuestionsPosition { QP_QuestionsTop = 0, QP_QuestionsLeft = 1 };
enum TLabelsSource { LS_UseList = 0, LS_UseTemplate = 1 };
// Text orientations: 0 left to right, 1 bottom to top, 2 top to bottom.
// Answer orientations (where the box stands beside its text): 0 left,
// 1 right, 2 top, 3 bottom.
enum TAnswersTextPosition { ATP_Label = 0, ATP_Hint = 1 };
// Mark shapes: 0 square, 1 circle, 2 underscore.

// One question of a list group: its answers and the columns they stand in.
struct CListQuestionDescription {
    int AnswersCount = 4;
    int ColumnsCount = 2;
};

class CCheckmarkGroupDescription {
public:
    // The defaults (ResetToDefaults).
    CCheckmarkGroupDescription();

    // A matrix with questions on top, 5 questions and 5 answers numbered from
    // the resource prefixes followed by "<N>", the resource label lists,
    // square boxes left of their text, left-to-right texts, answer texts as captions, and three list questions
    // of 4 answers in 2 columns.
    void ResetToDefaults();

    // Every field from the settings "CheckmarkGroup" (the list questions from
    // "CheckmarkGroup\ListQuestionDescriptions"), the default of each value
    // where nothing is stored; a stored "<Load from resource>" gives the
    // resource text. The label arrays are emptied (the lists are the texts).
    void LoadFromSettings();
    // Every field to the same values; a text equal to its resource default is
    // stored as "<Load from resource>", so that it follows the language.
    void SaveToSettings() const;

    int GroupClass = CGC_Matrix;
    int QuestionsPos = QP_QuestionsTop;
    int QuestionsCount = 5;
    KV::CUnicodeString QuestionsTemplate;
    int QuestionsType = LS_UseTemplate;
    KV::CUnicodeString QuestionsList;
    int QuestionsTextOrientation = 0;
    int AnswersCount = 5;
    KV::CUnicodeString AnswersTemplate;
    int AnswersType = LS_UseTemplate;
    KV::CUnicodeString AnswersList;
    int AnswersTextOrientation = 0;
    int AnswersOrientation = 0;
    int AnswersTextPosition = ATP_Label;
    int CheckmarkType = 0;
    KV::CArray<CListQuestionDescription> ListQuestionDescriptions;
    // The labels the user edited as a list, one per entry, when not empty: the
    // creator takes them as they are in place of splitting QuestionsList or
    // AnswersList at ";", so that a label may hold ";" (the texts then carry
    // the same labels joined, for the settings and the controls).
    KV::CArray<KV::CUnicodeString> QuestionsLabels;
    KV::CArray<KV::CUnicodeString> AnswersLabels;
};

// Splits a template into its literal pieces and "<N>" pieces (replacing the
// array's contents): "Q<N>" gives "Q", "<N>", ""; an empty template none; a
// template without "<N>" one piece, the whole text.
void SplitNumberedLabelTemplate(const KV::CUnicodeString& labelTemplate, KV::CArray<KV::CUnicodeString>& pieces);
// The pieces joined, every "<N>" piece written as the number in decimal.
KV::CUnicodeString FormatNumberedLabel(const KV::CArray<KV::CUnicodeString>& pieces, int number);
// Appends the labels of a label list: a character of the separator set ends a
// label (possibly empty) unless it stands inside double quotes; a separator
// as the last character gives no empty label after it; an empty text gives
// none. Labels are not trimmed and keep their quotes.
void SplitLabelList(const KV::CUnicodeString& text, const KV::CUnicodeString& separators,
    KV::CArray<KV::CUnicodeString>& labels);
