/* Grammar of free-form date and time texts; scripts/gen-date-tables.sh turns it into the
 * parse tables of kelDateTables.h. The rule actions are in kelDateParse.cpp, by rule number. */
%token AGOWORD DAYUNIT DSTWORD DSTZONE EPOCHWORD ISONUMBER MERIDIAN MONTHNAME
%token MONTHUNIT NEXTWORD NUMBER SECUNIT STARDATEWORD UNKNOWN WEEKDAY ZONE
%expect 11
%%
spec	: /* empty */
	| spec item
	;
item	: time
	| zone
	| date
	| ordMonth
	| day
	| relspec
	| iso
	| trek
	| number
	;
time	: NUMBER MERIDIAN
	| NUMBER ':' NUMBER o_merid
	| NUMBER ':' NUMBER '-' NUMBER
	| NUMBER ':' NUMBER ':' NUMBER o_merid
	| NUMBER ':' NUMBER ':' NUMBER '-' NUMBER
	;
zone	: ZONE DSTWORD
	| ZONE
	| DSTZONE
	;
day	: WEEKDAY
	| WEEKDAY ','
	| NUMBER WEEKDAY
	| sign NUMBER WEEKDAY
	| NEXTWORD WEEKDAY
	;
date	: NUMBER '/' NUMBER
	| NUMBER '/' NUMBER '/' NUMBER
	| ISONUMBER
	| NUMBER '-' MONTHNAME '-' NUMBER
	| NUMBER '-' NUMBER '-' NUMBER
	| MONTHNAME NUMBER
	| MONTHNAME NUMBER ',' NUMBER
	| NUMBER MONTHNAME
	| EPOCHWORD
	| NUMBER MONTHNAME NUMBER
	;
ordMonth: NEXTWORD MONTHNAME
	| NEXTWORD NUMBER MONTHNAME
	;
iso	: ISONUMBER ZONE ISONUMBER
	| ISONUMBER ZONE NUMBER ':' NUMBER ':' NUMBER
	| ISONUMBER ISONUMBER
	;
trek	: STARDATEWORD NUMBER '.' NUMBER
	;
relspec : relunits AGOWORD
	| relunits
	;
relunits : sign NUMBER unit
	| NUMBER unit
	| NEXTWORD unit
	| NEXTWORD NUMBER unit
	| unit
	;
sign	: '-'
	| '+'
	;
unit	: SECUNIT
	| DAYUNIT
	| MONTHUNIT
	;
number	: NUMBER
	;
o_merid	: /* empty */
	| MERIDIAN
	;
%%
