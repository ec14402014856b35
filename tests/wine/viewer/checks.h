/*
 * checks.h -- the driver's checks of reading and saving beyond the first
 * ones in driver.cpp: every script drawn, selection and copy, find, wrap,
 * zoom, a high DPI, names outside the code page, Save all while
 * converting, the reading options the viewer asks for.
 */
#ifndef VIEWER_DRIVER_CHECKS_H
#define VIEWER_DRIVER_CHECKS_H

void scriptsDrawn();
void selectAndCopy();
void findText();
void wrapLines();
void zoomText();
void highDpi();
void namesKept();
void saveAllWhileConverting();
/* options.cpp */
void readingOptions();

#endif /* VIEWER_DRIVER_CHECKS_H */
