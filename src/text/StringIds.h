#pragma once
// Names for the ids of the string table (its English ids; add the language offset for the others).
// Code names a text by these constants, never by a bare number.

#include <cstdint>

namespace tellumar {

inline constexpr int32_t kStrProductName = 128;              // Sorvandix R-Ezazev Udazov
inline constexpr int32_t kStrUsersName = 129;                // User's name
inline constexpr int32_t kStrPatientsNumber = 130;           // Patient's number
inline constexpr int32_t kStrLogin = 131;                    // Login
inline constexpr int32_t kStrNewUser = 132;                  // New user
inline constexpr int32_t kStrDataManagement = 133;           // Data Management
inline constexpr int32_t kStrDisplayTestDataReport = 134;    // Display test data report
inline constexpr int32_t kStrDownloadData = 135;             // Download Data
inline constexpr int32_t kStrDownloadDataFromSorvandix = 136;  // Download data from Sorvandix meter
inline constexpr int32_t kStrDiagramOverview = 137;          // Diagram Overview
inline constexpr int32_t kStrDisplayTestDataDiagram = 138;   // Display test data diagram
inline constexpr int32_t kStrTool = 139;                     // Tool
inline constexpr int32_t kStrProgramSetting = 140;           // Program setting
inline constexpr int32_t kStrMinimize = 141;                 // Minimize
inline constexpr int32_t kStrClose = 142;                    // Close
inline constexpr int32_t kStrGlucoseData = 143;              // Glucose data
inline constexpr int32_t kStrUricAcidData = 144;             // Uric acid data
inline constexpr int32_t kStrCholesterolData = 145;          // Cholesterol data
inline constexpr int32_t kStrSelectRange = 146;              // Select range
inline constexpr int32_t kStrLastOneMonth = 147;             // Last one month
inline constexpr int32_t kStrLastTwoMonths = 148;            // Last two months
inline constexpr int32_t kStrLastThreeMonths = 149;          // Last three months
inline constexpr int32_t kStrLastHalfYear = 150;             // Last half year
inline constexpr int32_t kStrLastYear = 151;                 // Last year
inline constexpr int32_t kStrAllDate = 152;                  // All date
inline constexpr int32_t kStrSelectDate = 153;               // Select date
inline constexpr int32_t kStrStartDate = 154;                // Start date
inline constexpr int32_t kStrEndDate = 155;                  // End date
inline constexpr int32_t kStrPrint = 156;                    // Print
inline constexpr int32_t kStrSave = 157;                     // Save
inline constexpr int32_t kStrExportToExcelFile = 158;        // Export to Excel file
inline constexpr int32_t kStrColIndex = 159;                 // Index
inline constexpr int32_t kStrColCategory = 160;              // Category
inline constexpr int32_t kStrColDate = 161;                  // Date
inline constexpr int32_t kStrColTime = 162;                  // Time
inline constexpr int32_t kStrColTestValue = 163;             // Test value
inline constexpr int32_t kStrColRemark = 164;                // Remark
inline constexpr int32_t kStrReturn = 165;                   // Return
inline constexpr int32_t kStrShowBrokenLineGraph = 166;      // Show broken-line graph
inline constexpr int32_t kStrShowPieGraph = 167;             // Show pie graph
inline constexpr int32_t kStrShowBarGraph = 168;             // Show bar graph
inline constexpr int32_t kStrShowAllGraph = 169;             // Show all graph
inline constexpr int32_t kStrExportToImageFile = 170;        // Export to image file
inline constexpr int32_t kStrPerDateTitleGlucose = 171;      // Glucose Test Result per Date
inline constexpr int32_t kStrPerDateTitleUricAcid = 172;     // Uric Acid Test Result per Date
inline constexpr int32_t kStrPerDateTitleCholesterol = 173;  // Cholesterol Test Result per Date
inline constexpr int32_t kStrSlotPieTitleGlucose = 174;      // Percentage of Glucose Test in Pre-set Testing Range
inline constexpr int32_t kStrBeforeBreakfast = 177;          // Before breakfast
inline constexpr int32_t kStrBeforeLunch = 178;              // Before lunch
inline constexpr int32_t kStrBeforeDinner = 179;             // Before dinner
inline constexpr int32_t kStrAfterBreakfast = 180;           // After breakfast
inline constexpr int32_t kStrAfterLunch = 181;               // After lunch
inline constexpr int32_t kStrAfterDinner = 182;              // After dinner
inline constexpr int32_t kStrNight = 183;                    // Night
inline constexpr int32_t kStrAbove = 184;                    // Above
inline constexpr int32_t kStrWithin = 185;                   // Within
inline constexpr int32_t kStrBelow = 186;                    // Below
inline constexpr int32_t kStrWeekdayTitleGlucose = 187;      // Average Glucose Testing Result per Day-week
inline constexpr int32_t kStrSelectDownloadDevice = 190;     // Select download device
inline constexpr int32_t kStrAutomaticChoice = 191;          // Automatic - Connect meter and PC, and then click "Start" button to download data
inline constexpr int32_t kStrManualChoice = 192;             // Manual - Select a meter from the meters list, and connect meter and PC, and then click "Start " button to download data
inline constexpr int32_t kStrEditPersonalInformation = 193;  // Edit Personal Information
inline constexpr int32_t kStrBirthdate = 194;                // Birthdate
inline constexpr int32_t kStrSex = 195;                      // Sex
inline constexpr int32_t kStrMale = 196;                     // Male
inline constexpr int32_t kStrFemale = 197;                   // Female
inline constexpr int32_t kStrSoftwareSetting = 198;          // Software Setting
inline constexpr int32_t kStrLanguage = 199;                 // Language
inline constexpr int32_t kStrTraditionalChinese = 200;       // Traditional Chinese
inline constexpr int32_t kStrSimplifiedChinese = 201;        // Simplified Chinese
inline constexpr int32_t kStrHeight = 202;                   // Height
inline constexpr int32_t kStrCm = 203;                       // cm
inline constexpr int32_t kStrFeetInch = 204;                 // Feet/Inch
inline constexpr int32_t kStrWeight = 206;                   // Weight
inline constexpr int32_t kStrKg = 207;                       // kg
inline constexpr int32_t kStrPound = 208;                    // Pound
inline constexpr int32_t kStrTestUnit = 209;                 // Test unit
inline constexpr int32_t kStrMeasurementInterval = 210;      // Measurement Interval
inline constexpr int32_t kStrHyperHypoTargets = 211;         // Hyper and Hypoglycemia Target Setting
inline constexpr int32_t kStrHyperglycemia = 212;            // Hyperglycemia
inline constexpr int32_t kStrHypoglycemia = 213;             // Hypoglycemia
inline constexpr int32_t kStrPreMealPostMealTargets = 214;   // Pre and Post-meal Target Setting
inline constexpr int32_t kStrPreMeal = 215;                  // Pre-meal
inline constexpr int32_t kStrPostMeal = 216;                 // Post-meal
inline constexpr int32_t kStrDelete = 217;                   // Delete
inline constexpr int32_t kStrWarning = 218;                  // Warning
inline constexpr int32_t kStrMeterNotConnected = 219;        // Meter is not correctly connected
inline constexpr int32_t kStrSettingNotSaved = 220;          // Setting is not saved. Exit anyway?
inline constexpr int32_t kStrSelectValidAccount = 221;       // Please create or select a valid user account
inline constexpr int32_t kStrGetAccountInformationFail = 222;  // Get account information fail
inline constexpr int32_t kStrDetectingBluetooth = 223;       // Detecting bluetooth function...
inline constexpr int32_t kStrConnectingBluetoothMeter = 224;  // Connecting to bluetooth meter...
inline constexpr int32_t kStrConnectBluetoothMeterFail = 225;  // Connect to bluetooth meter fail
inline constexpr int32_t kStrBluetoothNotReady = 226;        // Bluetooth function is not ready
inline constexpr int32_t kStrDetectingUsbLine = 227;         // Detecting USB data transfer line
inline constexpr int32_t kStrConnectingMeter = 228;          // Connecting to meter...
inline constexpr int32_t kStrConnectMeterFail = 229;         // Connect to meter fail
inline constexpr int32_t kStrUsbLineNotFound = 230;          // USB data transfer line is not found
inline constexpr int32_t kStrNoDataToDownload = 273;         // No data to download
inline constexpr int32_t kStrDownloadNotComplete = 274;      // Download procedure is not complete. Please wait.
inline constexpr int32_t kStrGlucose = 275;                  // Glucose
inline constexpr int32_t kStrUricAcid = 276;                 // Uric Acid
inline constexpr int32_t kStrCholesterol = 277;              // Cholesterol
inline constexpr int32_t kStrUnknown = 278;                  // Unknown
inline constexpr int32_t kStrReportTitle = 279;              // Sorvandix R-Ezazev Udazov Report
inline constexpr int32_t kStrDataNumber = 280;               // Data number
inline constexpr int32_t kStrSaveTooltip = 281;              // Save all setting
inline constexpr int32_t kStrDeleteTooltip = 282;            // Delete account
inline constexpr int32_t kStrStartTooltip = 283;             // Start to download test data from meter
inline constexpr int32_t kStrStart = 284;                    // Start
inline constexpr int32_t kStrNameEmpty = 285;                // Name field can't be empty.
inline constexpr int32_t kStrNameExists = 286;               // The same name is already in database.
inline constexpr int32_t kStrDownload = 287;                 // Download
inline constexpr int32_t kStrShowGlucoseData = 288;          // Show glucose data
inline constexpr int32_t kStrShowUricAcidData = 289;         // Show uric acid data
inline constexpr int32_t kStrShowCholesterolData = 290;      // Show cholesterol data
inline constexpr int32_t kStrCanNotOverwrite = 291;          // Can not overwrite this file
inline constexpr int32_t kStrTestingResult = 292;            // Testing Result
inline constexpr int32_t kStrAverageTestingResult = 293;     // Average Testing Result
inline constexpr int32_t kStrDayOfTheWeek = 294;             // Day of The Week
inline constexpr int32_t kStrSunday = 295;                   // Sun
inline constexpr int32_t kStrMonday = 296;                   // Mon
inline constexpr int32_t kStrTuesday = 297;                  // Tue
inline constexpr int32_t kStrWednesday = 298;                // Wed
inline constexpr int32_t kStrThursday = 299;                 // Thur
inline constexpr int32_t kStrFriday = 300;                   // Fri
inline constexpr int32_t kStrSaturday = 301;                 // Sat
inline constexpr int32_t kStrReturnToMainPage = 302;         // Return to maian page
inline constexpr int32_t kStrSheetTestResultTable = 303;     // Test result table
inline constexpr int32_t kStrSheetIndex = 304;               // Index
inline constexpr int32_t kStrSheetDate = 305;                // Date
inline constexpr int32_t kStrSheetTime = 306;                // Time
inline constexpr int32_t kStrSheetCategory = 307;            // Category
inline constexpr int32_t kStrSheetValue = 308;               // Value
inline constexpr int32_t kStrSheetRemark = 309;              // Remark
inline constexpr int32_t kStrSingleUserMode = 310;           // Single user mode
inline constexpr int32_t kStrSingleUserMeter = 311;          // This meter only supported single user mode
inline constexpr int32_t kStrCreateNew = 312;                // Create new
inline constexpr int32_t kStrConfirmDeleteAccount = 313;     // Are you sure to delete this accout?
inline constexpr int32_t kStrTgData = 314;                   // TG data
inline constexpr int32_t kStrHdlData = 315;                  // HDL data
inline constexpr int32_t kStrMultiFunctionData = 316;        // Multi-function data
inline constexpr int32_t kStrTg = 317;                       // TG
inline constexpr int32_t kStrHdl = 318;                      // HDL
inline constexpr int32_t kStrMultiFunction = 319;            // Multi-function
inline constexpr int32_t kStrDataCategory = 320;             // Data category
inline constexpr int32_t kStrPerDateTitleTg = 321;           // TG Test Result per Date
inline constexpr int32_t kStrPerDateTitleHdl = 322;          // HDL Test Result per Date
inline constexpr int32_t kStrVldl = 323;                     // VLDL
inline constexpr int32_t kStrLdl = 324;                      // LDL
inline constexpr int32_t kStrRiskFactor1 = 325;              // Risk Factor 1
inline constexpr int32_t kStrRiskFactor2 = 326;              // Risk Factor 2
inline constexpr int32_t kStrHemoglobin = 327;               // Hemoglobin
inline constexpr int32_t kStrHemoglobinData = 328;           // Hemoglobin data
inline constexpr int32_t kStrPerDateTitleHemoglobin = 329;   // Hemoglobin Test Result per Date

// Texts added since, one range per area (the table marks the same ranges); add names under yours.
// 400-419: store and download messages
inline constexpr int32_t kStrStoreInUse = 400;             // Another Tellumar program is using the user data.
inline constexpr int32_t kStrNoAccountIdLeft = 401;        // No account number is left for a new user.
inline constexpr int32_t kStrRecordFilesRemain = 402;      // "Not deleted: %1 of %2 remains." (file name, years)
inline constexpr int32_t kStrDamagedYearCopied = 403;      // " (the record file of %1 was damaged; a copy is kept beside it as %2)"
inline constexpr int32_t kStrDamagedYear = 404;            // " (the record file of %1 was damaged)"
inline constexpr int32_t kStrYearNotSaved = 405;           // " (could not save the results of %1)"
//
// 420-449: report page, export and summary
//
// 450-469: diagram page and image export
inline constexpr int32_t kStrNoData = 450;                   // No data
inline constexpr int32_t kStrImageNotSaved = 451;            // The image file could not be saved.
inline constexpr int32_t kStrDiagramNotPrinted = 452;        // The diagram could not be printed.
//
// 470-499: shell, settings page and warnings
inline constexpr int32_t kStrAccountsNotSaved = 470;         // The user accounts could not be saved. ... Exit anyway ...?
inline constexpr int32_t kStrAccountFileDamagedCopy = 471;   // The account file is damaged. ... saved as:\n%1
inline constexpr int32_t kStrAccountFileDamagedNoCopy = 472; // The account file is damaged. ... No copy ... could be made.
inline constexpr int32_t kStrTargetNotANumber = 473;         // Please enter a number in the field "%1".
inline constexpr int32_t kStrPreMealLow = 474;               // Pre-meal low
inline constexpr int32_t kStrPreMealHigh = 475;              // Pre-meal high
inline constexpr int32_t kStrPostMealLow = 476;              // Post-meal low
inline constexpr int32_t kStrPostMealHigh = 477;             // Post-meal high
//

}  // namespace tellumar
