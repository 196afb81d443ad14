#pragma once
// Copies geometry between contours of the geometry library and the host's shape contours, keeping the
// part and vertex order, each part's closed flag and each vertex's convexity as they are.

class IKorvanContour;
class TContour;

// Replaces the host contour's parts with aContour's.
void ContourToShape(const TContour& aContour, IKorvanContour& aShapeContour);
// Replaces aContour's parts with the host contour's; any non-zero closed flag counts as closed.
void ShapeToContour(IKorvanContour& aShapeContour, TContour& aContour);
