/*
 * Tests the readers for natural objects and for land-supervision events in one record family. Each
 * input mixes decoy elements with the known ones, and the expected leaves are compared in order,
 * so any extra or reordered field fails. Beyond the leaves, the tests check list counts. They also
 * check that nested objects exist even when their elements are absent, including after reading a
 * null node.
 */
#include "formats/evbase/EVBaseFile.NaturalObjects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/ModelTestUtils.h"

namespace {

using namespace EVBaseFile;
using ::testing::ElementsAreArray;

// A forest quarter reads only its number, and right_number is a decoy. The second forest has no
// quarters element, so its quarter list stays empty.
TEST(EVBaseFileNaturalObjectsTest, ForestsWatersAndOtherObjects) {
  const char* xml = R"(<natural_objects>
    <forests>
      <forest>
        <forest_quarters>
          <forest_quarter><number>12</number><right_number>decoy-rn</right_number></forest_quarter>
          <forest_quarter><number>13</number></forest_quarter>
        </forest_quarters>
        <forest_purpose><value>защитные</value><code>p1</code></forest_purpose>
        <forest_category><value>водоохранные</value><code>c1</code></forest_category>
        <decoy>decoy-forest</decoy>
      </forest>
      <forest><forest_purpose><value>эксплуатационные</value><code>p2</code></forest_purpose></forest>
    </forests>
    <waters>
      <water water_object_name="Ока"><water_object_type>река</water_object_type><name>decoy-name</name></water>
      <water><Water_object_type>пруд</Water_object_type><water_object_name>Светлый</water_object_name></water>
    </waters>
    <other_natural_objects>
      <other_natural_object><other_object_name>роща</other_object_name>
        <other_object_purpose>отдых</other_object_purpose></other_natural_object>
    </other_natural_objects>
    <decoy>decoy-natural</decoy>
  </natural_objects>)";
  // The first water takes its name from the water_object_name attribute and ignores the plain name
  // child. The second reads a capitalised Water_object_type and takes its name from a child
  // element.
  const TLeaves expected = {
      "FForests[0].FForestQuarters[0].FNumber=12",
      "FForests[0].FForestQuarters[1].FNumber=13",
      "FForests[0].FForestPurpose.FValue=защитные",
      "FForests[0].FForestPurpose.FCode=p1",
      "FForests[0].FForestCategory.FValue=водоохранные",
      "FForests[0].FForestCategory.FCode=c1",
      "FForests[1].FForestPurpose.FValue=эксплуатационные",
      "FForests[1].FForestPurpose.FCode=p2",
      "FWaters[0].FType=река",
      "FWaters[0].FName=Ока",
      "FWaters[1].FType=пруд",
      "FWaters[1].FName=Светлый",
      "FOtherNaturalObjects[0].FOtherObjectName=роща",
      "FOtherNaturalObjects[0].FOtherObjectPurpose=отдых",
  };
  TRef<TNaturalObjects> objects = LoadElement<TNaturalObjects>(xml);
  EXPECT_THAT(ModelLeaves(*objects), ElementsAreArray(expected));
  // The counts show the second forest's quarter list is empty, not merely absent from the leaves,
  // and that both waters became items.
  ASSERT_EQ(objects->FForests.Count(), 2);
  EXPECT_EQ(objects->FForests.Items(0)->FForestQuarters.Count(), 2);
  EXPECT_EQ(objects->FForests.Items(1)->FForestQuarters.Count(), 0);
  EXPECT_EQ(objects->FWaters.Count(), 2);
}

// There is one full event and one minimal one. elimination_doc_requisites is read as a single
// object, while doc_requisites yields one entry per doc_requisite, the second of which has no
// date.
TEST(EVBaseFileNaturalObjectsTest, SupervisionEvents) {
  const char* xml = R"(<government_land_supervision>
    <supervision_events>
      <supervision_event>
        <agency>Талмир</agency>
        <event_name><value>проверка</value><code>e1</code></event_name>
        <event_form><value>выездная</value><code>f1</code></event_form>
        <inspection_end>2020-05-01</inspection_end>
        <results_event>
          <availability_violations>1</availability_violations>
          <identified_violations><type_violations>самозахват</type_violations>
            <sign_violations>забор</sign_violations><area>25</area><decoy>decoy-iv</decoy></identified_violations>
        </results_event>
        <doc_requisites>
          <doc_requisite><document_number>А-1</document_number><document_date>2020-05-02</document_date></doc_requisite>
          <doc_requisite><document_number>А-2</document_number></doc_requisite>
        </doc_requisites>
        <elimination><elimination_mark>устранено</elimination_mark><elimination_agency>инспекция</elimination_agency></elimination>
        <elimination_doc_requisites><document_number>Б-7</document_number><document_date>2020-09-01</document_date>
        </elimination_doc_requisites>
        <decoy>decoy-event</decoy>
      </supervision_event>
      <supervision_event><agency>Инспекция Ольхового края</agency><inspection_end>2021-01-10</inspection_end></supervision_event>
    </supervision_events>
    <decoy>decoy-supervision</decoy>
  </government_land_supervision>)";
  // Identified violations sit inside results_event and keep the area as text. The decoy inside
  // them adds nothing.
  const TLeaves expected = {
      "FSupervisionEvents[0].FAgency=Талмир",
      "FSupervisionEvents[0].FEventName.FValue=проверка",
      "FSupervisionEvents[0].FEventName.FCode=e1",
      "FSupervisionEvents[0].FEventForm.FValue=выездная",
      "FSupervisionEvents[0].FEventForm.FCode=f1",
      "FSupervisionEvents[0].FInspectionEnd=2020-05-01",
      "FSupervisionEvents[0].FResultsEvent.FAvailabilityViolations=1",
      "FSupervisionEvents[0].FResultsEvent.FIdentifiedViolations.FTypeViolations=самозахват",
      "FSupervisionEvents[0].FResultsEvent.FIdentifiedViolations.FSignViolations=забор",
      "FSupervisionEvents[0].FResultsEvent.FIdentifiedViolations.FArea=25",
      "FSupervisionEvents[0].FDocRequisites[0].FDocumentNumber=А-1",
      "FSupervisionEvents[0].FDocRequisites[0].FDocumentDate=2020-05-02",
      "FSupervisionEvents[0].FDocRequisites[1].FDocumentNumber=А-2",
      "FSupervisionEvents[0].FElimination.FEliminationMark=устранено",
      "FSupervisionEvents[0].FElimination.FEliminationAgency=инспекция",
      "FSupervisionEvents[0].FEliminationDocRequisites.FDocumentNumber=Б-7",
      "FSupervisionEvents[0].FEliminationDocRequisites.FDocumentDate=2020-09-01",
      "FSupervisionEvents[1].FAgency=Инспекция Ольхового края",
      "FSupervisionEvents[1].FInspectionEnd=2021-01-10",
  };
  TRef<TGovernmentLandSupervision> supervision = LoadElement<TGovernmentLandSupervision>(xml);
  EXPECT_THAT(ModelLeaves(*supervision), ElementsAreArray(expected));
  ASSERT_EQ(supervision->FSupervisionEvents.Count(), 2);
  // An event without "elimination" keeps its elimination object, empty.
  const TSupervisionEvent& second = *supervision->FSupervisionEvents.Items(1);
  ASSERT_NE(second.FElimination.Get(), nullptr);
  EXPECT_EQ(second.FElimination->FEliminationMark, "");
  // The nested objects of results_event are also created for the event that lacks that element, so
  // the chain reaches an empty area without a null.
  EXPECT_EQ(second.FResultsEvent->FIdentifiedViolations->FArea, "");
}

// A freshly made object read from a null node keeps empty lists and reports no leaves. An element
// holding only an unknown child yields no events.
TEST(EVBaseFileNaturalObjectsTest, NilNodeAndEmptyElementsReadNothing) {
  TRef<TNaturalObjects> objects = MakeRef<TNaturalObjects>();
  objects->LoadFromXml(nullptr);
  EXPECT_THAT(ModelLeaves(*objects), ::testing::IsEmpty());
  EXPECT_EQ(objects->FForests.Count(), 0);
  TRef<TGovernmentLandSupervision> supervision = LoadElement<TGovernmentLandSupervision>("<s><decoy/></s>");
  EXPECT_EQ(supervision->FSupervisionEvents.Count(), 0);
}

} // namespace
