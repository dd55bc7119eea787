-- The nine tables of the suite. Declared types tell the engine each field's kind:
-- VARCHAR(n) text of n characters, INTEGER, INTEGER PRIMARY KEY auto-increment, DATE and TIME
-- (ISO text), BOOLEAN (0/1), CLOB memo, FMTCLOB formatted memo. NOT NULL marks a required field.
-- Index names are "<table>.<name>"; the program asks for them by <name>. Indexes named
-- "<table>:<columns>" serve the program's reading: text in order without case, then by case; a
-- folder of mail newest first. The program makes those it misses itself.

CREATE TABLE contacts (
  RecordNumber INTEGER,
  LastName VARCHAR(15) NOT NULL,
  CompanyName VARCHAR(24),
  Greeting VARCHAR(12),
  FirstName VARCHAR(12),
  Address1 VARCHAR(24),
  Address2 VARCHAR(24),
  Address3 VARCHAR(24),
  PhoneNumber VARCHAR(18),
  FaxNumber VARCHAR(18),
  EMailAddress VARCHAR(48),
  PGPIdentity VARCHAR(48),
  Category VARCHAR(12),
  Notes VARCHAR(80)
);
CREATE INDEX "contacts.lastname.idx" ON contacts (LastName);
CREATE INDEX "contacts.compname.idx" ON contacts (CompanyName);
CREATE INDEX "contacts.category.idx" ON contacts (Category);
CREATE INDEX "contacts:LastName COLLATE NOCASE, LastName COLLATE BINARY" ON contacts (LastName COLLATE NOCASE, LastName COLLATE BINARY);
CREATE INDEX "contacts:CompanyName COLLATE NOCASE, CompanyName COLLATE BINARY" ON contacts (CompanyName COLLATE NOCASE, CompanyName COLLATE BINARY);
CREATE INDEX "contacts:Category COLLATE NOCASE, Category COLLATE BINARY" ON contacts (Category COLLATE NOCASE, Category COLLATE BINARY);

-- NoteNumber is never set by the program; it numbers the notes in the order they were added.
CREATE TABLE cbnotes (
  NoteNumber INTEGER PRIMARY KEY AUTOINCREMENT,
  RecordNumber INTEGER,
  NoteDate DATE,
  Notes VARCHAR(80)
);
CREATE INDEX "cbnotes.RecordNumber" ON cbnotes (RecordNumber);

CREATE TABLE calappts (
  RecordNumber INTEGER PRIMARY KEY AUTOINCREMENT,
  CalDate DATE NOT NULL,
  CalTime TIME NOT NULL,
  Appt VARCHAR(50) NOT NULL
);
CREATE INDEX "calappts.datetimeidx" ON calappts (CalDate, CalTime);

CREATE TABLE caltasks (
  TaskRecord INTEGER PRIMARY KEY AUTOINCREMENT,
  Task VARCHAR(80)
);

CREATE TABLE webmarks (
  Name VARCHAR(40),
  URL VARCHAR(255),
  Category VARCHAR(15),
  Notes VARCHAR(80)
);
CREATE INDEX "webmarks.wmname" ON webmarks (Name);
CREATE INDEX "webmarks.wmaddress" ON webmarks (URL);
CREATE INDEX "webmarks.wmcategory" ON webmarks (Category);
CREATE INDEX "webmarks:Name COLLATE NOCASE, Name COLLATE BINARY" ON webmarks (Name COLLATE NOCASE, Name COLLATE BINARY);
CREATE INDEX "webmarks:URL COLLATE NOCASE, URL COLLATE BINARY" ON webmarks (URL COLLATE NOCASE, URL COLLATE BINARY);
CREATE INDEX "webmarks:Category COLLATE NOCASE, Category COLLATE BINARY" ON webmarks (Category COLLATE NOCASE, Category COLLATE BINARY);

CREATE TABLE mailcats (
  CategoryName VARCHAR(12)
);

CREATE TABLE refdocs (
  RecordName VARCHAR(40),
  Memo1 CLOB
);
CREATE UNIQUE INDEX "refdocs.RecordName" ON refdocs (RecordName);
CREATE INDEX "refdocs:RecordName COLLATE NOCASE, RecordName COLLATE BINARY" ON refdocs (RecordName COLLATE NOCASE, RecordName COLLATE BINARY);

-- The mail list shows the newest mail first.
CREATE TABLE email (
  RecordNum INTEGER,
  MailCategory VARCHAR(12),
  SenderName VARCHAR(30),
  SenderAddress VARCHAR(36),
  MailDate DATE,
  MailTime TIME,
  Subject VARCHAR(30),
  Body FMTCLOB
);
CREATE INDEX "email.mltime.idx" ON email (MailDate DESC, MailTime DESC);
CREATE INDEX "email.SenderAddress" ON email (SenderAddress);
CREATE INDEX "email.Subject" ON email (Subject);
CREATE INDEX "email.MailDate" ON email (MailDate);
CREATE UNIQUE INDEX "email.RecordNum" ON email (RecordNum);
CREATE INDEX "email:MailCategory, MailDate DESC, MailTime DESC" ON email (MailCategory, MailDate DESC, MailTime DESC);
CREATE INDEX "email:SenderAddress COLLATE NOCASE, SenderAddress COLLATE BINARY" ON email (SenderAddress COLLATE NOCASE, SenderAddress COLLATE BINARY);
CREATE INDEX "email:Subject COLLATE NOCASE, Subject COLLATE BINARY" ON email (Subject COLLATE NOCASE, Subject COLLATE BINARY);

-- PopPassword holds a scrambled password: 2n + 2 characters for a password of 64.
CREATE TABLE mailaccts (
  PopServer VARCHAR(24),
  PopUserName VARCHAR(18),
  PopPassword VARCHAR(130),
  SmtpServer VARCHAR(24),
  SmtpUserName VARCHAR(18),
  DialUp BOOLEAN,
  ReturnAddress BOOLEAN
);
