#pragma once
// Conversion between multi-part contours and command paths.

class TContour;
class TContourPart;
class TComplexContour;

// Replaces aComplex's commands by one path per part (inside one update): ctMoveTo at vertex 0, ctLineTo
// or ctArcTo per further vertex, and for a closed part with an edge a close command carrying vertex 0's
// convexity. The convexity of vertex 0 of an open part is dropped. A nil aContour clears aComplex.
void ContourToComplex(const TContour* aContour, TComplexContour* aComplex);
// Appends the commands of one part (nothing for a part without vertices).
void ContourPartToComplex(const TContourPart* aPart, TComplexContour* aComplex);
// Replaces aContour's parts: one part per run of point commands; a following close command closes it
// and ctCloseByArc puts its convexity on vertex 0. A part's first vertex carries no other convexity:
// the edge that ends there in the path does not belong to the part.
void ComplexToContour(const TComplexContour* aComplex, TContour* aContour);
