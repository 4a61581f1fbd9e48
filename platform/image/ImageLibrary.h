#pragma once
// The image library's start-up registration: the object names the program
// creates its objects by.
//
//   "Image.ImageServices"                IImageServices
//   "Image.ImageTransformationServices"  IImageTransformationServices
//   "Image.ImageModification"            IImageModification
//   "Image.Region"                       IRegion
//   "Image.CcittParams"                  ICcittParams
//   "Image.CcittServices"                ICcittServices
//   "Image.ZipServices"                  IZipServices
//   "Image.CreateDocumentMode"           ICreateDocumentMode
//
// Registering again restores every name (after a test registered a double
// under one of them).
#include "ImageInterfaces.h"

namespace Image {

void RegisterImageLibrary();

} // namespace Image
