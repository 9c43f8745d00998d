// Finisher judges: whether a staple or punch position, or a finisher's
// portrait and landscape feed, can be chosen for the paper, sheet orientation
// and source at hand. Each judge answers one judge item (id in the comment)
// and is called by the judge dispatcher each time a rule reads the item.
//
// Every judge takes the context (in; its settings are read, never written)
// and returns 0 or 1, except JudgeStapleEdgeKind (0-3). A judge never fails:
// a missing item reads as 0, which makes a finisher not installed or a source
// hold nothing, and the judge answers 0.
//
// Members of each finisher family:
//   PortSet / LandSet     the finisher is installed, takes the paper, and the
//                         main source holds it for portrait / landscape feed
//   StapleSize            the finisher staples this size (no installation test)
//   PunchSize             the finisher punches this size (no installation test)
//   NaEuPunchSize         the size is not refused for NA and EU punching
//   StapleType/PunchType  the selected staple / punch position can be made
//                         with the feed and sheet orientation at hand
#pragma once

#include <cstdint>

struct DrvContext;

// Fin2250
uint32_t JudgeFin2250PortSet(DrvContext* ctx);  // item 743
uint32_t JudgeFin2250LandSet(DrvContext* ctx);  // item 744
uint32_t JudgeFin2250StapleSize(DrvContext* ctx);  // item 745
uint32_t JudgeFin2250PunchSize(DrvContext* ctx);  // item 748
uint32_t JudgeFin2250NaEuPunchSize(DrvContext* ctx);  // item 749
uint32_t JudgeFin2250StapleType(DrvContext* ctx);  // item 747
uint32_t JudgeFin2250PunchType(DrvContext* ctx);  // item 746

// FinQuellon
uint32_t JudgeFinQuellonPortSet(DrvContext* ctx);  // item 750
uint32_t JudgeFinQuellonLandSet(DrvContext* ctx);  // item 751
uint32_t JudgeFinQuellonStapleSize(DrvContext* ctx);  // item 752
uint32_t JudgeFinQuellonPunchSize(DrvContext* ctx);  // item 755
uint32_t JudgeFinQuellonNaEuPunchSize(DrvContext* ctx);  // item 756
uint32_t JudgeFinQuellonStapleType(DrvContext* ctx);  // item 754
uint32_t JudgeFinQuellonPunchType(DrvContext* ctx);  // item 753

// Type14
uint32_t JudgeType14PortSet(DrvContext* ctx);  // item 759
uint32_t JudgeType14LandSet(DrvContext* ctx);  // item 760
uint32_t JudgeType14StapleSize(DrvContext* ctx);  // item 761
uint32_t JudgeType14StapleType(DrvContext* ctx);  // item 762

// Fin50
uint32_t JudgeFin50PortSet(DrvContext* ctx);  // item 779
uint32_t JudgeFin50LandSet(DrvContext* ctx);  // item 780
uint32_t JudgeFin50StapleSize(DrvContext* ctx);  // item 781
uint32_t JudgeFin50PunchSize(DrvContext* ctx);  // item 784
uint32_t JudgeFin50NaEuPunchSize(DrvContext* ctx);  // item 785
uint32_t JudgeFin50StapleType(DrvContext* ctx);  // item 783
uint32_t JudgeFin50PunchType(DrvContext* ctx);  // item 782

// FinBrask
uint32_t JudgeFinBraskPortSet(DrvContext* ctx);  // item 791
uint32_t JudgeFinBraskLandSet(DrvContext* ctx);  // item 792
uint32_t JudgeFinBraskStapleSize(DrvContext* ctx);  // item 793
uint32_t JudgeFinBraskStapleType(DrvContext* ctx);  // item 794

// FinDom
uint32_t JudgeFinDomPortSet(DrvContext* ctx);  // item 795
uint32_t JudgeFinDomLandSet(DrvContext* ctx);  // item 796
uint32_t JudgeFinDomStapleSize(DrvContext* ctx);  // item 797
uint32_t JudgeFinDomPunchSize(DrvContext* ctx);  // item 800
uint32_t JudgeFinDomNaEuPunchSize(DrvContext* ctx);  // item 801
uint32_t JudgeFinDomStapleType(DrvContext* ctx);  // item 799
uint32_t JudgeFinDomPunchType(DrvContext* ctx);  // item 798

// FinBF11
uint32_t JudgeFinBF11PortSet(DrvContext* ctx);  // item 807
uint32_t JudgeFinBF11LandSet(DrvContext* ctx);  // item 808
uint32_t JudgeFinBF11A4LTSet(DrvContext* ctx);  // item 809
uint32_t JudgeFinBF11MiddleSet(DrvContext* ctx);  // item 810
uint32_t JudgeFinBF11StapleSize(DrvContext* ctx);  // item 811
uint32_t JudgeFinBF11StapleType(DrvContext* ctx);  // item 812

// Fin100
uint32_t JudgeFin100PortSet(DrvContext* ctx);  // item 815
uint32_t JudgeFin100LandSet(DrvContext* ctx);  // item 816
uint32_t JudgeFin100StapleSize(DrvContext* ctx);  // item 817
uint32_t JudgeFin100PunchSize(DrvContext* ctx);  // item 820
uint32_t JudgeFin100NaEuPunchSize(DrvContext* ctx);  // item 821
uint32_t JudgeFin100StapleType(DrvContext* ctx);  // item 819
uint32_t JudgeFin100PunchType(DrvContext* ctx);  // item 818

// FinMF
uint32_t JudgeFinMFPortSet(DrvContext* ctx);  // item 823
uint32_t JudgeFinMFLandSet(DrvContext* ctx);  // item 824
uint32_t JudgeFinMFStapleSize(DrvContext* ctx);  // item 825
uint32_t JudgeFinMFPunchSize(DrvContext* ctx);  // item 828
uint32_t JudgeFinMFNaEuPunchSize(DrvContext* ctx);  // item 829
uint32_t JudgeFinMFStapleType(DrvContext* ctx);  // item 827
uint32_t JudgeFinMFPunchType(DrvContext* ctx);  // item 826

// FinMixed
uint32_t JudgeFinMixedPortSet(DrvContext* ctx);  // item 831
uint32_t JudgeFinMixedLandSet(DrvContext* ctx);  // item 832
uint32_t JudgeFinMixedStapleSize(DrvContext* ctx);  // item 833
uint32_t JudgeFinMixedPunchSize(DrvContext* ctx);  // item 836
uint32_t JudgeFinMixedNaEuPunchSize(DrvContext* ctx);  // item 837
uint32_t JudgeFinMixedStapleType(DrvContext* ctx);  // item 835
uint32_t JudgeFinMixedPunchType(DrvContext* ctx);  // item 834

// Fin3Dom
uint32_t JudgeFin3DomPortSet(DrvContext* ctx);  // item 892
uint32_t JudgeFin3DomLandSet(DrvContext* ctx);  // item 893
uint32_t JudgeFin3DomStapleSize(DrvContext* ctx);  // item 894
uint32_t JudgeFin3DomStapleType(DrvContext* ctx);  // item 895

// Fin4Dom
uint32_t JudgeFin4DomPortSet(DrvContext* ctx);  // item 896
uint32_t JudgeFin4DomLandSet(DrvContext* ctx);  // item 897
uint32_t JudgeFin4DomStapleSize(DrvContext* ctx);  // item 898
uint32_t JudgeFin4DomPunchSize(DrvContext* ctx);  // item 901
uint32_t JudgeFin4DomNaEuPunchSize(DrvContext* ctx);  // item 902
uint32_t JudgeFin4DomStapleType(DrvContext* ctx);  // item 900
uint32_t JudgeFin4DomPunchType(DrvContext* ctx);  // item 899
// Staple edge: which feed the selected staple (or punch) position forces.
// Result: 0 none or not possible, 1 portrait feed, 2 landscape feed, 3 either.
uint32_t JudgeStapleEdgeKind(DrvContext* ctx);
// 1 when JudgeStapleEdgeKind is 1 (item 847), else 0.
uint32_t JudgeIsStapleEdgeKind1(DrvContext* ctx);
// 1 when JudgeStapleEdgeKind is 2 (item 848), else 0.
uint32_t JudgeIsStapleEdgeKind2(DrvContext* ctx);

// Item 763 (JudgeFin50PunchAvailable) belongs to the judge data layer
// (common/model/judge_data.h).
