-- The station database's template (Df/sealdata.db is built from this file).
--
-- At every start the live database is brought into line with the template
-- table by table: a table whose creation text differs is rebuilt with the
-- template's columns and keeps the data of the columns both share. So:
--   * each column name stands in square brackets at the start of its
--     definition: the rebuild finds the columns by those brackets;
--   * each table is written as CREATE TABLE "Name"(...) with no blank before
--     the parenthesis, the very text SQLite keeps after the rebuild renames
--     its new table, so a rebuilt table matches the template at the next start;
--   * no comma inside a column's type (decimal(10,2)): the columns are found
--     by cutting the text at every comma.
-- Indexes live outside the tables and are created by the data module.

CREATE TABLE "EsdSet"([EsdNo] varchar(20), [EsdName] varchar(100), [IpAddr] varchar(255), [IpPort] integer, [aesKey] varchar(64), [kind] integer, [usbDevName] varchar(255), [flgSDManager] integer);

CREATE TABLE "SignList"([signNo] integer, [signDate] varchar(10), [signTime] varchar(10), [signature] text, [docName] text, [dailySaleA] float, [dailySaleB] float, [dailySaleC] float, [dailySaleD] float, [sumDailySaleA] float, [sumDailySaleB] float, [sumDailySaleC] float, [sumDailySaleD] float);

CREATE TABLE "UnsignList"([unsignedNo] integer, [dt] datetime, [reason] text, [docName] text, [cmdName] text);

CREATE TABLE "LogRec"([Id] integer, [dt] datetime, [sLog] text);

CREATE TABLE "SRpt"([EsdNo] varchar(20), [ZNo] varchar(4), [Status] varchar(100), [sFile] text, [iv] varchar(32), [kFile] text, [sDt] varchar(12));

CREATE TABLE "eRptList"([EsdNo] varchar(20), [zno] varchar(4), [dailyRegNo] integer, [vatRegNoIssuer] varchar(20), [vatRegNoRecp] varchar(20), [custCardNo] varchar(50), [dt] varchar(20), [totalRegNo] varchar(20), [recordType] varchar(20), [ratfSeries] varchar(20), [recordNo] varchar(20), [amtA] float, [amtB] float, [amtC] float, [amtD] float, [amtE] float, [vatA] float, [vatB] float, [vatC] float, [vatD] float, [recordGt] float, [currencyCode] varchar(10), [sha1] text, [eFile] text);

CREATE TABLE "bFileList"([EsdNo] varchar(20), [ZNO] varchar(4), [TotalSignNo] varchar(20), [dt] varchar(20), [sha1] text, [bFile] text);

CREATE TABLE "FiscalLog"([Id] integer, [EsdNo] varchar(20), [ReportType] varchar(50), [Param] text, [logFile] text);

CREATE TABLE "DocType"([dtid] integer, [DocType] varchar(100), [PrinterName] varchar(255), [SignPosition] varchar(50), [SignSplit] integer, [flgSaveCopy] integer, [SaveCopyNum] integer, [flgAddOriginalMark] integer, [OriginalMarkText] varchar(255), [flgAddCopyMark] integer, [CopyMarkText] varchar(255), [SignType] varchar(50), [SignPageSelection] varchar(50), [SignFontSize] varchar(10), [PageRotate] varchar(10));

CREATE TABLE "DocTypeItem"([dtid] integer, [itemid] integer, [KeyPos] varchar(100), [KeyText] varchar(255), [KeyDataPos] varchar(100), [KeyDataText] varchar(255), [PageNum] integer, [KeyType] varchar(50));

CREATE TABLE "TxtDocType"([dtid] integer, [DocType] varchar(100), [EsdNo] varchar(20), [FlageHex] integer, [eStr] text, [printerName] varchar(255), [signLineNum] integer, [ownerData1] text, [ownerData2] text, [ownerData3] text, [ownerData4] text, [ownerData5] text, [ownerData6] text, [flgOwnerData] integer, [flg2DBarcode] integer, [flgRaw] integer, [beforeLines] integer, [afterLines] integer, [printFontSize] integer, [imgSize] float, [eType] integer, [eTypeCap] varchar(50), [eFlagPos] integer, [eFlagPosCap] varchar(50), [eFlagStd] varchar(50), [eFlagEtd] varchar(50), [eFlagSep] varchar(10), [flgInsCut] integer, [cutPaperCmd] varchar(50), [cpSrc] varchar(20), [signPageSelection] varchar(50));

CREATE TABLE "TxtDocTypeItem"([dtid] integer, [itemid] integer, [RuleKindId] integer, [RuleKind] varchar(20), [KeyText] text, [lineNo] integer);

CREATE TABLE "TxtDocCopy"([dtid] integer, [docType] varchar(100), [recType] varchar(50), [flgCopy] integer, [copyNum] integer);

CREATE TABLE "TxtDocCopyItem"([dtid] integer, [itemid] integer, [desc] varchar(255), [printerName] varchar(255), [flgRaw] integer);
